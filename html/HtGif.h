// GIF pictures: this engine decodes none. The class exists so that the
// picture loaders have a type to ask; every way of creating a picture from
// GIF data gives none, and the failed picture stands in.
#pragma once

#include <memory>
#include <string>

class TStream;

class TGIFImage {
public:
  TGIFImage() = default;
  static std::unique_ptr<TGIFImage> CreateFromStream(TStream& stream) {
    (void)stream;
    return nullptr;
  }
  static std::unique_ptr<TGIFImage> CreateFromFile(const std::string& fileName) {
    (void)fileName;
    return nullptr;
  }
  // Drawing a frame and advancing to the next one do nothing.
  void DrawFrame() {}
  void NextFrame() {}
};

// Line-by-line reading of a text file, opened read-only while others may
// read and write it.
#pragma once

#include <memory>
#include <string>

class TFileStream;

// A line ends at LF; a CR right before the LF belongs to the line end. A CR
// anywhere else is text. A last line without a line end is still a line; a
// file ending in a line end has no empty line after it. Bytes are returned as
// they are (no code-page conversion).
class TTextReader {
public:
  // Raises EFOpenError when the file cannot be opened.
  explicit TTextReader(const std::string& fileName);
  ~TTextReader();
  TTextReader(const TTextReader&) = delete;
  TTextReader& operator=(const TTextReader&) = delete;

  // The next line without its line end; false (line emptied) at the end.
  bool ReadLine(std::string& line);
  bool Eof();

private:
  bool Fill();
  std::unique_ptr<TFileStream> FStream;
  std::string FBuffer;
  size_t FPos = 0;
  bool FAtEnd = false;
};

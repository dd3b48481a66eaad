/*
 * Keeps one clip source and its play state in fields and mirrors them to a window of the system's
 * animation class. The source setters store the new source, drop the others and go through Reopen,
 * which closes the old clip and has OpenClip read the new header and load the clip. A frame count
 * above 0 is what counts as open, and Play and Seek throw without it. Messages go out once a
 * window handle exists; until then the fields alone change, and CreateWnd opens and plays from
 * them. HandleMessage turns the window's start and stop notifications into events.
 */
#include "platform/gui/Animate.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"

// The names stand in the enum's order, because Reopen picks a name by the enum's value.
const TEnumInfo TCommonAVIInfo{"TCommonAVI",
                               {"aviNone", "aviFindFolder", "aviFindFile", "aviFindComputer", "aviCopyFiles",
                                "aviCopyFile", "aviRecycleFile", "aviEmptyRecycle", "aviDeleteFile"}};

namespace {

// The shell's resource numbers of its clips.
constexpr int CommonAVIId[] = {0, 150, 151, 152, 160, 161, 162, 163, 164};

HMODULE ShellModule() {
  // The static is set on the first call, so later calls reuse the same module handle.
  static HMODULE shell = SystemResourceModule(L"shell32.dll");
  return shell;
}

struct TClipHeader {
  int Frames = 0, Width = 0, Height = 0;
};

// The main header of a RIFF AVI clip ("avih": microseconds per frame, then
// at 16 the total frames, at 32 the width and at 36 the height); all 0 when
// there is none.
TClipHeader ReadHeader(const unsigned char* data, size_t size) {
  TClipHeader h;
  if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "AVI ", 4) != 0) return h;
  // The chunk is searched byte by byte instead of walking the RIFF lists. It needs 48 bytes from
  // its tag: 8 for tag and length, then the fields up to the height, which ends at 36 + 4 = 40.
  for (size_t i = 12; i + 48 <= size; ++i) {
    if (std::memcmp(data + i, "avih", 4) != 0) continue;
    auto field = [&](size_t at) {
      const unsigned char* p = data + i + 8 + at;
      return static_cast<int>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    };
    // A value with its top bit set turns negative as an int and becomes 0 here, so such a frame
    // count means no clip.
    h.Frames = std::max(field(16), 0);
    h.Width = std::max(field(32), 0);
    h.Height = std::max(field(36), 0);
    return h;
  }
  return h;
}

} // namespace

LEXARO_CLASS_IMPL(TAnimate, TWinControl) {
  props.Enum("CommonAVI", TCommonAVIInfo, &TAnimate::CommonAVI, &TAnimate::SetCommonAVI);
  props.String("FileName", &TAnimate::FileName, &TAnimate::SetFileName);
  props.String("ResName", &TAnimate::ResName, &TAnimate::SetResName);
  props.Integer("ResID", &TAnimate::ResID, &TAnimate::SetResID);
  props.Boolean("AutoSize", &TAnimate::AutoSize, &TAnimate::SetAutoSize);
  props.Integer("StartFrame", &TAnimate::StartFrame, &TAnimate::SetStartFrame);
  props.Integer("StopFrame", &TAnimate::StopFrame, &TAnimate::SetStopFrame);
  props.Integer("Repetitions", &TAnimate::Repetitions, &TAnimate::SetRepetitions);
  props.Boolean("Active", &TAnimate::Active, &TAnimate::SetActive);
  props.Boolean("Center", &TAnimate::Center, &TAnimate::SetCenter);
  props.Boolean("Transparent", &TAnimate::Transparent, &TAnimate::SetTransparent);
}

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner) {
  SetBounds(0, 0, 100, 80);
  SetParentColor(true);
}

void TAnimate::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  CreateSubClass(params, ANIMATE_CLASSW);
  if (FCenter) params.Style |= ACS_CENTER;
  if (FTransparent) params.Style |= ACS_TRANSPARENT;
}

void TAnimate::CreateWnd() {
  TWinControl::CreateWnd();
  if (!HasClip()) return;
  // A clip that cannot be opened at this point raises no exception; the control then has no open
  // clip and the window stays empty.
  if (!OpenClip()) return;
  if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

bool TAnimate::OpenClip() {
  TClipHeader header;
  // A clip among a module's resources: its header read from the bytes, then
  // opened in the window by the module and name.
  auto fromResource = [&](HMODULE module, LPCWSTR name) {
    HRSRC res = module ? FindResourceW(module, name, L"AVI") : nullptr;
    HGLOBAL loaded = res ? LoadResource(module, res) : nullptr;
    if (loaded)
      header = ReadHeader(static_cast<const unsigned char*>(LockResource(loaded)), SizeofResource(module, res));
    // Without a window the header alone decides, so the frame count and size are known early;
    // CreateWnd calls OpenClip again to load the clip. A refused load clears the header, which
    // makes the result false.
    if (header.Frames > 0 && HandleAllocated() &&
        !SendMessageW(Handle(), ACM_OPENW, reinterpret_cast<WPARAM>(module), reinterpret_cast<LPARAM>(name)))
      header = TClipHeader();
  };
  HMODULE own = FResHandle ? FResHandle : GetModuleHandleW(nullptr);
  if (FCommonAVI != aviNone) {
    // The enum value is the index into the table: aviCopyFiles is 4 and gives 160.
    fromResource(ShellModule(), MAKEINTRESOURCEW(CommonAVIId[FCommonAVI]));
  } else if (FResID > 0) {
    fromResource(own, MAKEINTRESOURCEW(FResID));
  } else if (!FResName.empty()) {
    std::wstring name = AnsiToWide(FResName);
    fromResource(own, name.c_str());
  } else if (!FFileName.empty()) {
    try {
      TFileStream file(FFileName, fmOpenRead | fmShareDenyWrite);
      // The header is looked for in the first 64 KB only; a shorter file is read whole.
      std::vector<unsigned char> head(static_cast<size_t>(std::min<int64_t>(file.Size(), 64 * 1024)));
      file.ReadBuffer(head.data(), static_cast<int64_t>(head.size()));
      header = ReadHeader(head.data(), head.size());
    } catch (const Exception&) {
      // A file that cannot be read counts as a clip that does not open, so callers get false
      // instead of the file's exception.
      header = TClipHeader();
    }
    std::wstring path = AnsiToWide(FFileName);
    if (header.Frames > 0 && HandleAllocated() &&
        !SendMessageW(Handle(), ACM_OPENW, 0, reinterpret_cast<LPARAM>(path.c_str())))
      header = TClipHeader();
  }
  FFrameCount = header.Frames;
  FFrameWidth = header.Width;
  FFrameHeight = header.Height;
  if (FFrameCount > 0) AdjustSize();
  return FFrameCount > 0;
}

bool TAnimate::CanAutoSize(int& newWidth, int& newHeight) {
  if (!Open()) return false;
  TRect client = ClientRect();
  // Outer width less client width is the border, which is added to the frame: a control 100 wide
  // with a client width of 96 and a frame of 200 becomes 204.
  newWidth = FFrameWidth + Width() - client.Width();
  newHeight = FFrameHeight + Height() - client.Height();
  return true;
}

void TAnimate::CloseClip() {
  // Asked before the frame count is cleared, since Open() depends on it; OnClose fires only when a
  // clip really was open.
  bool wasOpen = Open();
  if (HandleAllocated()) SendMessageW(Handle(), ACM_OPENW, 0, 0);
  FFrameCount = FFrameWidth = FFrameHeight = 0;
  if (wasOpen && OnClose) OnClose(this);
}

void TAnimate::Reopen() {
  CloseClip();
  FActive = false;
  // With no source set, as after an empty file name, closing the old clip is all there is to do.
  if (!HasClip()) return;
  if (!OpenClip()) {
    std::string what = FCommonAVI != aviNone ? TCommonAVIInfo.Names[FCommonAVI]
                       : FResID > 0         ? "#" + std::to_string(FResID)
                       : !FResName.empty()  ? FResName
                                            : FFileName;
    // The failed source is forgotten, so that a window created later does not try it again. Its
    // name was saved above for the message.
    FCommonAVI = aviNone;
    FFileName.clear();
    FResName.clear();
    FResID = 0;
    throw EInvalidOperation("Cannot open the AVI clip %s", {what});
  }
  if (OnOpen) OnOpen(this);
}

void TAnimate::SetCommonAVI(TCommonAVI v) {
  // Setting aviNone again leaves a file or resource clip alone, while repeating a shell clip that
  // is not open tries it once more.
  if (v == FCommonAVI && (v == aviNone || Open())) return;
  FCommonAVI = v;
  FFileName.clear();
  FResName.clear();
  FResID = 0;
  Reopen();
}

void TAnimate::SetFileName(const std::string& v) {
  FFileName = v;
  FCommonAVI = aviNone;
  FResName.clear();
  FResID = 0;
  Reopen();
}

void TAnimate::SetResHandle(HMODULE v) {
  if (v == FResHandle) return;
  FResHandle = v;
  // The module matters only to clips found by name or number.
  if (FResID > 0 || !FResName.empty()) Reopen();
}

void TAnimate::SetResName(const std::string& v) {
  FResName = v;
  FResID = 0;
  FCommonAVI = aviNone;
  FFileName.clear();
  Reopen();
}

void TAnimate::SetResID(int v) {
  FResID = v > 0 ? v : 0;
  FResName.clear();
  FCommonAVI = aviNone;
  FFileName.clear();
  Reopen();
}

int TAnimate::LastFrame() const {
  // In a clip of 20 frames, stop values of 0 and 50 both give 20, and 8 gives 8.
  return FStopFrame <= 0 || FStopFrame > FFrameCount ? FFrameCount : FStopFrame;
}

void TAnimate::SetStartFrame(int v) {
  // Only the lower bound is applied here, as there may be no clip yet; Play limits the value to
  // the frame count.
  FStartFrame = std::max(v, 1);
  if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

void TAnimate::SetStopFrame(int v) {
  FStopFrame = std::max(v, 0);
  if (FActive) Play(FStartFrame, FStopFrame, FRepetitions);
}

void TAnimate::SetActive(bool v) {
  if (v) {
    if (!Open()) throw EInvalidOperation("No AVI clip is open");
    Play(FStartFrame, FStopFrame, FRepetitions);
  } else {
    Stop();
  }
}

void TAnimate::SetCenter(bool v) {
  if (v == FCenter) return;
  FCenter = v;
  // The style bits are set in CreateParams, so a change needs a new window; CreateWnd then reopens
  // the clip and resumes playing.
  if (HandleAllocated()) RecreateWnd();
}

void TAnimate::SetTransparent(bool v) {
  if (v == FTransparent) return;
  FTransparent = v;
  if (HandleAllocated()) RecreateWnd();
}

void TAnimate::Play(int fromFrame, int toFrame, int count) {
  if (!Open()) throw EInvalidOperation("No AVI clip is open");
  // The check above guarantees at least one frame, which clamp needs for a valid range.
  FStartFrame = std::clamp(fromFrame, 1, FFrameCount);
  FStopFrame = toFrame;
  FRepetitions = std::max(count, 0);
  // A stop before the start plays the start frame alone: from 5 to 3 gives last = 5. The window
  // counts frames from 0, so it is sent 4 and 4.
  int last = std::max(LastFrame(), FStartFrame);
  // The first frame is put on the control before the clip plays: the control's own painting
  // shows it with the window around it, where the frames the clip's thread draws may reach the
  // screen only later (a window up for a moment showed its text and no clip).
  if (HandleAllocated() && !FActive)
    SendMessageW(Handle(), ACM_PLAY, 1, MAKELPARAM(FStartFrame - 1, FStartFrame - 1));
  FActive = true;
  if (HandleAllocated())
    SendMessageW(Handle(), ACM_PLAY, FRepetitions == 0 ? static_cast<WPARAM>(-1) : static_cast<WPARAM>(FRepetitions),
                 MAKELPARAM(FStartFrame - 1, last - 1));
}

void TAnimate::Seek(int frame) {
  if (!Open()) throw EInvalidOperation("No AVI clip is open");
  frame = std::clamp(frame, 1, FFrameCount);
  // Cleared first, so that the window's stop notification does not fire OnStop.
  FActive = false;
  if (HandleAllocated()) SendMessageW(Handle(), ACM_PLAY, 1, MAKELPARAM(frame - 1, frame - 1));
}

void TAnimate::Stop() {
  bool was = FActive;
  // Cleared before the message, so that HandleMessage ignores the resulting notification and
  // OnStop fires once, from here.
  FActive = false;
  if (HandleAllocated()) SendMessageW(Handle(), ACM_STOP, 0, 0);
  if (was && OnStop) OnStop(this);
}

void TAnimate::Reset() {
  Stop();
  // Asked after Stop, whose OnStop handler may have closed the clip; without one Seek would throw.
  if (Open()) Seek(1);
}

void TAnimate::HandleMessage(TMessage& msg) {
  if (msg.Msg == CN_COMMAND) {
    switch (HIWORD(msg.WParam)) {
    case ACN_START:
      if (OnStart) OnStart(this);
      return;
    case ACN_STOP:
      // The clip ran its repetitions out.
      if (FActive) {
        // Cleared before the event, so the handler sees a stopped control and may call Play again.
        FActive = false;
        if (OnStop) OnStop(this);
      }
      return;
    }
  }
  TWinControl::HandleMessage(msg);
}

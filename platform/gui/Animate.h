// An animation control over the system's animation class: a silent AVI
// clip from a file, the program's resources or the shell's own clips, played between two
// frames a number of times or for ever. What it plays and whether it plays
// live in the object, so a re-created window carries on.
#pragma once

#include <string>

#include "platform/gui/Controls.h"

// The shell's own clips.
enum TCommonAVI {
  aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles, aviCopyFile, aviRecycleFile,
  aviEmptyRecycle, aviDeleteFile
};
extern const TEnumInfo TCommonAVIInfo;

class TAnimate : public TWinControl {
  LEXARO_CLASS(TAnimate)

public:
  explicit TAnimate(TComponent* owner);

  // Opening a clip (one of these or the other) closes the one before;
  // EInvalidOperation when it cannot be opened (nothing is open then).
  TCommonAVI CommonAVI() const { return FCommonAVI; }
  void SetCommonAVI(TCommonAVI v);
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& v);
  // A clip among the resources (type "AVI") of ResHandle, by name or by
  // number; ResHandle null (the default) is the program itself.
  HMODULE ResHandle() const { return FResHandle; }
  void SetResHandle(HMODULE v);
  const std::string& ResName() const { return FResName; }
  void SetResName(const std::string& v);
  int ResID() const { return FResID; }
  void SetResID(int v);
  bool Open() const { return FFrameCount > 0; }

  // What the clip's header says; 0 with no clip.
  int FrameCount() const { return FFrameCount; }
  int FrameWidth() const { return FFrameWidth; }
  int FrameHeight() const { return FFrameHeight; }

  // Frames are counted from 1. A stop frame beyond the clip plays to its end.
  int StartFrame() const { return FStartFrame; }
  void SetStartFrame(int v);
  int StopFrame() const { return FStopFrame; }
  void SetStopFrame(int v);
  // 0: for ever.
  int Repetitions() const { return FRepetitions; }
  void SetRepetitions(int v) { FRepetitions = v < 0 ? 0 : v; }
  // Playing from StartFrame to StopFrame, Repetitions times.
  bool Active() const { return FActive; }
  void SetActive(bool v);
  // The frame centred in the control; the clip's background left out.
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);

  void Play(int fromFrame, int toFrame, int count);
  // Shows one frame and stops.
  void Seek(int frame);
  void Stop();
  // Back to the first frame, stopped.
  void Reset();

  TNotifyEvent OnOpen;
  TNotifyEvent OnClose;
  TNotifyEvent OnStart;
  TNotifyEvent OnStop;

protected:
  // With AutoSize the control takes the frame size of each clip it opens.
  bool CanAutoSize(int& newWidth, int& newHeight) override;
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;

private:
  // Opens the clip in the window and reads its header; false when either fails.
  bool OpenClip();
  void CloseClip();
  void Reopen();
  bool HasClip() const { return FCommonAVI != aviNone || !FFileName.empty() || !FResName.empty() || FResID > 0; }
  int LastFrame() const;
  TCommonAVI FCommonAVI = aviNone;
  std::string FFileName;
  HMODULE FResHandle = nullptr;
  std::string FResName;
  int FResID = 0;
  int FFrameCount = 0;
  int FFrameWidth = 0;
  int FFrameHeight = 0;
  int FStartFrame = 1;
  int FStopFrame = 0; // 0: the last
  int FRepetitions = 0;
  bool FActive = false;
  bool FCenter = true;
  bool FTransparent = true;
};

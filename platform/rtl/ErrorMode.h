// Switching off the system's critical-error boxes (such as "no disk in
// drive") for a scope, so that a probe of an unready drive fails quietly.
#pragma once

class TNoCriticalErrorBoxes {
public:
  TNoCriticalErrorBoxes();
  ~TNoCriticalErrorBoxes(); // restores the previous mode
  TNoCriticalErrorBoxes(const TNoCriticalErrorBoxes&) = delete;
  TNoCriticalErrorBoxes& operator=(const TNoCriticalErrorBoxes&) = delete;

private:
  unsigned FPrevious;
};

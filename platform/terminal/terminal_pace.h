// Keeping the screen in time with a slow line.
//
// Keys on a slow line: while the line still carries earlier output (the
// time the bytes sent so far take at the line's speed, or what the output
// queue still holds), the next frame is held back; once the line is free,
// the newest state goes out, a piece of the touched rows at a time, so that
// what a key changed while the line was busy is sent once, as it stands.
//
// Animations on a slow line. An animation is a schedule of
// frames (each shown, then a pause); the terminal's output speed gives the
// time the bytes sent so far take on the line. A frame that is due while
// the line is still busy, or once its time has passed, is left out: the next
// frame that goes out carries the screen up to date, and the wait after the
// animation always brings the final screen.
#pragma once

#include <cstddef>

struct frame_pace {
  double bytes_per_ms;  // 0: the line keeps up with anything
  double line_free_at;  // when the bytes sent so far have gone out (ms)
  bool animating;       // between the first pause of an animation and the next wait
  double frame_due;     // when the current frame is due (ms)
  int step_ms;          // the last pause
};

// Speeds from this one up are taken as a line that keeps up: a
// pseudo-terminal reports it whatever its reader's pace.
constexpr long FAST_LINE_BAUD = 38400;

// The line's speed in baud from the terminal's output speed (0: not known).
long output_baud(int fd);
// Sets the pace for a line of this many baud (ten bits a byte).
void pace_set_baud(frame_pace* pace, long baud);
// Reads the output speed of the terminal on fd.
void pace_start(frame_pace* pace, int fd);
// Notes bytes sent at `now`.
void pace_sent(frame_pace* pace, size_t bytes, double now_ms);
// Whether a frame shown at `now` is to be left out.
bool pace_should_skip(const frame_pace* pace, double now_ms);
// A pause of `ms` in an animation at `now`: returns the time to sleep until.
double pace_pause(frame_pace* pace, int ms, double now_ms);
// The animation is over (the program waits for a key).
void pace_end_animation(frame_pace* pace);

// Whether frames are held back and sent in pieces (a slow line).
bool pace_holds_frames(const frame_pace* pace);
// How long the next frame is held back at `now` (ms; 0: it may go): until
// the bytes sent so far have gone out at the line's speed and the output
// queue's `queued` bytes (-1: not known) with them. Always 0 on a line
// that keeps up.
double pace_hold_ms(const frame_pace* pace, double now_ms, long queued);
// The bytes of one piece of a held frame: what the line carries in a few
// milliseconds (at least one row is always sent).
size_t pace_piece_bytes(const frame_pace* pace);

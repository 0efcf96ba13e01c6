#include "platform/terminal/terminal_pace.h"

#include <termios.h>

namespace {
// A pause that starts this long after the last frame was due begins a new
// animation rather than going on with the old schedule.
constexpr double NEW_ANIMATION_MS = 50.0;
// Output that the line carries within this time counts as gone: the next
// piece is written a moment before the line runs dry, so that it never
// stands idle between two pieces.
constexpr double LINE_SLACK_MS = 1.0;
// A piece of a held frame is about this much of the line's time.
constexpr double PIECE_MS = 8.0;

long baud_of(speed_t speed) {
  switch (speed) {
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return speed == B0 ? 0 : 460800;
  }
}
}  // namespace

long output_baud(int fd) {
  struct termios mode;
  if (tcgetattr(fd, &mode) != 0) return 0;
  return baud_of(cfgetospeed(&mode));
}

void pace_set_baud(frame_pace* pace, long baud) {
  pace->bytes_per_ms = baud > 0 && baud < FAST_LINE_BAUD ? static_cast<double>(baud) / 10000.0 : 0.0;
  pace->line_free_at = 0;
}

void pace_start(frame_pace* pace, int fd) { pace_set_baud(pace, output_baud(fd)); }

void pace_sent(frame_pace* pace, size_t bytes, double now_ms) {
  if (pace->bytes_per_ms <= 0) return;
  double start = pace->line_free_at > now_ms ? pace->line_free_at : now_ms;
  pace->line_free_at = start + static_cast<double>(bytes) / pace->bytes_per_ms;
}

bool pace_should_skip(const frame_pace* pace, double now_ms) {
  if (!pace->animating) return false;
  if (pace->bytes_per_ms > 0 && now_ms < pace->line_free_at) return true;
  return now_ms > pace->frame_due + pace->step_ms;
}

double pace_pause(frame_pace* pace, int ms, double now_ms) {
  if (!pace->animating || now_ms > pace->frame_due + NEW_ANIMATION_MS) {
    pace->frame_due = now_ms;
    pace->animating = true;
  }
  pace->step_ms = ms;
  pace->frame_due += ms;
  return pace->frame_due;
}

void pace_end_animation(frame_pace* pace) { pace->animating = false; }

bool pace_holds_frames(const frame_pace* pace) { return pace->bytes_per_ms > 0; }

double pace_hold_ms(const frame_pace* pace, double now_ms, long queued) {
  if (pace->bytes_per_ms <= 0) return 0;
  double busy = pace->line_free_at - now_ms;
  if (queued > 0) {
    double queue_ms = static_cast<double>(queued) / pace->bytes_per_ms;
    if (queue_ms > busy) busy = queue_ms;
  }
  return busy > LINE_SLACK_MS ? busy - LINE_SLACK_MS : 0;
}

size_t pace_piece_bytes(const frame_pace* pace) {
  double bytes = pace->bytes_per_ms * PIECE_MS;
  return bytes < 1 ? 1 : static_cast<size_t>(bytes);
}

// vuriduz in a page: the program on the live machine, with the page's canvas, keyboard
// and audio. Drive C: is /c of the page's in-memory file system, where the build puts
// the pictures of art/ and the page puts the files the user drops on it. The page keeps
// its file system while the program ends and starts again, on a new machine each time:
// after the program ended (Esc, as on DOS), or at once on what the user dropped.
#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/live_options.h"
#include "pc/machine.h"
#include "shell/program.h"
#include "web/web_frontend.h"
#include "web/web_keys.h"

// Whether the page could make an audio context (it may still wait for a gesture).
EM_JS(int, vuriduz_page_has_audio, (), { return Module.vuriduzHasAudio ? 1 : 0; });
EM_JS(void, vuriduz_page_program_ended, (int code), { Module.vuriduzProgramEnded(code); });
EM_JS(void, vuriduz_page_program_started, (), { Module.vuriduzProgramStarted(); });
// Yields to the page until it asks for the program again (vuriduz_web_start).
EM_JS(void, vuriduz_page_wait_for_start, (),
      { Asyncify.handleSleep(function(wakeUp) { Module.vuriduzStartAgain = wakeUp; }); });

namespace {

constexpr char kRoot[] = "/c";

// The page reaches the front-end and the machine only through the calls below, made
// while the program yields.
host::WebFrontend* the_frontend = nullptr;
pc::Machine* the_machine = nullptr;
std::string drop_directory = kRoot;
// Where the page writes a string argument: ccall cannot be used while the program is
// suspended (emscripten 3.1.6 then waits for the program to finish before returning).
// A key's name, or a host path of the page's file system.
char text_from_page[4096];

// How the program is to start next: in `Cwd`, on `Arguments`.
struct Start {
  std::string Cwd = kRoot;
  std::vector<std::string> Arguments;
};
// Asked for by the page while a program runs: that one is ended to start this.
std::optional<Start> start_asked;

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* vuriduz_web_text_buffer() {
  return text_from_page;
}

// A key-down of the page (its name or character in the text buffer): 0 when it is none
// of ours and the browser keeps it, 1 when it went to the machine or was one of the
// front-end's own keys (the monitor's settings, the volume, the line speed: the page
// reads what they changed), 2 when the page should toggle full screen, 3 when it should
// take a screenshot.
EMSCRIPTEN_KEEPALIVE int vuriduz_web_key(int modifiers) {
  text_from_page[sizeof text_from_page - 1] = '\0';
  const host::KeyAction action = host::ActionForWebKey(text_from_page, modifiers);
  switch (action.What) {
    case host::KeyAction::Kind::kKey:
      if (the_frontend != nullptr && the_machine != nullptr) the_frontend->KeyPressed(action.Key);
      return 1;
    case host::KeyAction::Kind::kFrontend:
      if (action.Action == host::FrontendAction::kFullScreen) return 2;
      if (action.Action == host::FrontendAction::kScreenshot) return 3;
      if (action.Action == host::FrontendAction::kRecord) return 4;  // the browser records
      if (the_frontend != nullptr) the_frontend->Act(action.Action);
      return 1;
    case host::KeyAction::Kind::kNone:
      break;
  }
  return 0;
}

// The monitor as the page should show the picture: 0 square pixels at an integer scale,
// 1 the 4:3 of a tube, 2 stretched over the room the page has.
EMSCRIPTEN_KEEPALIVE int vuriduz_web_aspect() {
  if (the_frontend == nullptr) return 0;
  switch (the_frontend->Monitor().PictureAspect()) {
    case host::Aspect::kFourThree:
      return 1;
    case host::Aspect::kStretch:
      return 2;
    case host::Aspect::kSquare:
      break;
  }
  return 0;
}
// The page's audio gain, from the volume keys.
EMSCRIPTEN_KEEPALIVE double vuriduz_web_gain() {
  return the_frontend != nullptr ? the_frontend->Gain() : 1.0;
}
// The page's title, as every live front-end says it: what the program shows, what it
// cannot show of it, the line speed (UTF-8).
EMSCRIPTEN_KEEPALIVE const char* vuriduz_web_title() {
  return the_frontend != nullptr ? the_frontend->PageTitle().c_str() : "Vuriduz";
}
// The key's feedback (WebFrontend::FeedbackPixels): RGBA bytes, or null while there is none.
EMSCRIPTEN_KEEPALIVE const uint8_t* vuriduz_web_feedback() {
  return the_frontend != nullptr ? the_frontend->FeedbackPixels() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int vuriduz_web_feedback_width() {
  return the_frontend != nullptr ? the_frontend->FeedbackWidth() : 0;
}
EMSCRIPTEN_KEEPALIVE int vuriduz_web_feedback_height() {
  return the_frontend != nullptr ? the_frontend->FeedbackHeight() : 0;
}
EMSCRIPTEN_KEEPALIVE const uint8_t* vuriduz_web_pixels() {
  return the_frontend != nullptr ? the_frontend->Pixels() : nullptr;
}
// The width of the picture in vuriduz_web_pixels: 720, or 640 in 8-dot mode.
EMSCRIPTEN_KEEPALIVE int vuriduz_web_picture_width() {
  return the_frontend != nullptr ? the_frontend->PictureWidth() : pc::kDisplayWidth;
}
EMSCRIPTEN_KEEPALIVE int vuriduz_web_picture_height() {
  return pc::kDisplayHeight;
}
EMSCRIPTEN_KEEPALIVE uint32_t vuriduz_web_picture_serial() {
  return the_frontend != nullptr ? the_frontend->PictureSerial() : 0;
}
// The machine's frame the picture was drawn from, and the frame it is at.
EMSCRIPTEN_KEEPALIVE double vuriduz_web_picture_frame() {
  return the_frontend != nullptr ? static_cast<double>(the_frontend->PictureFrame()) : -1;
}
EMSCRIPTEN_KEEPALIVE double vuriduz_web_frame_count() {
  return the_machine != nullptr ? static_cast<double>(the_machine->FramesBegun()) : -1;
}

// Where the picture stands: the CRTC's start address and preset row scan, as the scan
// line of video memory the top of the screen shows (the page's tests read it).
EMSCRIPTEN_KEEPALIVE int vuriduz_web_scan_line() {
  if (the_machine == nullptr) return -1;
  const pc::DisplayState display = the_machine->CurrentDisplay();
  return display.StartAddress / pc::kDisplayColumns * 16 + display.PresetRowScan;
}

// The host directory behind the DOS view's current directory, where dropped files go;
// between two runs, where the last one ended.
EMSCRIPTEN_KEEPALIVE const char* vuriduz_web_drop_directory() {
  if (the_machine != nullptr) drop_directory = the_machine->CurrentHostDirectory().string();
  return drop_directory.c_str();
}

// The program to start on what was dropped: in the directory of the text buffer, on the
// name after its last '/' (none: the directory itself). A running program is ended as
// Ctrl-Break ends it, and the new one starts at once; an ended one starts now.
EMSCRIPTEN_KEEPALIVE void vuriduz_web_start(int on_name) {
  text_from_page[sizeof text_from_page - 1] = '\0';
  const std::string path = text_from_page;
  Start start;
  const size_t slash = path.rfind('/');
  start.Cwd = slash == std::string::npos || slash == 0 ? kRoot : path.substr(0, slash);
  if (on_name != 0 && slash != std::string::npos && slash + 1 < path.size()) {
    start.Arguments = host::WithDirectorySlashes({path.substr(slash + 1)}, start.Cwd);
  }
  start_asked = std::move(start);
  if (the_frontend != nullptr && the_machine != nullptr) the_frontend->Break();
}

}  // extern "C"

namespace {

// One run of the program on a machine of its own; its exit code.
int RunOnce(host::WebFrontend& frontend, const Start& start) {
  pc::MachineConfig config;
  config.Root = kRoot;
  config.Cwd = start.Cwd;
  config.Arguments = start.Arguments;
  // Without audio the PC has no sound card either: the chip is absent.
  config.Opl2Present = frontend.WantsSound();
  config.Viewing = frontend.Observer();
  frontend.Restart();
  const std::unique_ptr<pc::Machine> machine = pc::MakeMachine(frontend, config);
  frontend.Attach(machine.get());
  the_machine = machine.get();
  vuriduz_page_program_started();
  const int code = vuriduz::RunProgram(machine->Program());
  drop_directory = machine->CurrentHostDirectory().string();
  frontend.Attach(nullptr);
  // The program's last words were written after its last frame: the page keeps them.
  frontend.DrawLast(machine->CurrentDisplay());
  the_machine = nullptr;
  return code;
}

}  // namespace

int main() {
  // Outlives main: the page keeps showing its last picture after the program has ended.
  static host::WebFrontend frontend(vuriduz_page_has_audio() != 0);
  the_frontend = &frontend;
  Start start;
  // Each pass is one run; the page's tab ends the loop.
  for (;;) {
    start_asked.reset();
    const int code = RunOnce(frontend, start);
    if (!start_asked) {
      vuriduz_page_program_ended(code);
      // The page asks again (after a moment, or on a drop): start_asked is set then.
      while (!start_asked) vuriduz_page_wait_for_start();
    }
    start = *start_asked;
  }
}

#include "host/live_options.h"

#include <system_error>

#include "host/frontend_keys.h"
#include "host/line_speed.h"

namespace host {

namespace {

std::string OneLineText(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

LiveOptions ParseLiveOptions(const std::vector<std::string>& words) {
  LiveOptions options;
  size_t i = 0;
  for (; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "--") {
      ++i;
      break;
    }
    const MonitorOptionKind monitor = MonitorOptionOf(word);
    const bool with_value = monitor == MonitorOptionKind::kWithValue || word == "--baud";
    if (with_value && i + 1 >= words.size()) {
      options.Error = word + " needs a value";
      break;
    }
    if (word == "--help" || word == "-h") {
      options.Help = true;
    } else if (word == "--version") {
      options.Version = true;
    } else if (word == "--baud") {
      if (!ParseBaud(words[++i], options.Baud, &options.Error)) break;
    } else if (monitor != MonitorOptionKind::kNone) {
      const std::string value = with_value ? words[++i] : std::string();
      if (!ParseMonitorOption(word, value, options.Monitor, &options.Error)) break;
    } else if (word == "--cells") {
      options.Cells = true;
    } else if (word.size() > 1 && word[0] == '-') {
      // A picture whose name begins with "-" comes after "--".
      options.Error = "unknown option " + word;
      break;
    } else {
      break;  // the program's parameter: the front-end's options are over
    }
  }
  if (!options.Error.empty()) {
    options.Error = OneLineText(options.Error);  // it may echo what was typed
    return options;
  }
  options.Arguments.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
  for (const std::string& argument : options.Arguments) {
    // DOS has no way to pass an empty parameter: it would vanish from the command line.
    if (argument.empty()) options.Error = "an empty parameter names nothing";
  }
  return options;
}

std::vector<std::string> WithDirectorySlashes(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& cwd) {
  std::vector<std::string> out = arguments;
  for (std::string& argument : out) {
    if (argument.empty() || argument.back() == '/') continue;
    std::error_code error;
    const std::filesystem::path path(argument);
    if (std::filesystem::is_directory(path.is_absolute() ? path : cwd / path, error))
      argument += '/';
  }
  return out;
}

std::string LiveHelp() {
  return "Usage: vuriduz [OPTIONS] [--] [PARAMETER]\n"
         "A DOS ANSI art viewer on an emulated PC: in a window when there is a display,\n"
         "in this terminal otherwise.\n"
         "\n"
         "PARAMETER is a picture (shown at once), a wildcard mask (*.ANS), or a directory,\n"
         "with or without a mask (C:\\ART\\*.ANS, ~/art, ~/art/*.ANS). Host paths are given\n"
         "to the program in their DOS form; drive C: is the file system root. `--` ends\n"
         "the options, so that a picture named --help can be opened.\n"
         "\n"
         "Browser: Up/Down move, PgUp/PgDn a page, Home/End the ends, Enter opens, Esc quits.\n"
         "Viewer: Down/Up and the mouse wheel push the picture, PgDn/PgUp harder, Home/End\n"
         "jump, Space or Enter stop it, Esc goes back. Ctrl-C ends the program.\n"
         "\n"
         "Keys of the front-end's own, which the program never sees:\n" +
         FrontendKeysHelp() +
         "Some terminal emulators keep F10 and F11 for themselves (a menu, full screen).\n"
         "\n"
         "Options:\n" +
         MonitorOptionsHelp(MonitorOptions{}.FollowPictures) +
         "  --baud N               the viewed picture arrives over a line of N baud, N / 10\n"
         "                         bytes a second (1-100000000; default: at once)\n"
         "  --cells                in a terminal, draw text cells even where it shows pixels\n"
         "  --help                 this text\n"
         "  --version              the version\n"
         "\n"
         "A viewed picture's SAUCE record may ask for iCE colours, 8 or 9 dots and the 4:3\n"
         "of a tube: the monitor follows it over the options while the picture is shown\n"
         "(F3-F5 win over it), and the browser has the options' settings and the keys'.\n"
         "Nothing is saved: the options hold for this run. F2's screenshots go into the\n"
         "directory vuriduz was started in, as vuriduz-0001.png and on, never over a file.\n";
}

}  // namespace host

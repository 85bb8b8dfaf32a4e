/*
 * Turns a command's arguments into checked values. Each declaring method stores an option name
 * with a callback holding a reference to the caller's variable, so those variables must outlive
 * the parse. Parse walks the arguments once and runs the matching callback, which either fills its
 * variable or returns the reason it refuses the value. A reason becomes one line on standard error
 * and exit status 2, while an empty optional means carry on. The remaining functions choose the
 * cache directory, end the process early and set up the options shared by commands that draw a
 * mesh.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include <strings.h>

#include "Commands.h"
#include "SceneFrame.h"
#include "platform/ShownName.h"

namespace {

// Takes the text only if strtof used all of it, so "2.5m" fails on the "m". Words such as "nan"
// and "inf" do get through, which leaves it to the caller to test the range.
std::optional<float> ReadFloat(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    // Empty text needs its own test: strtof stops at once on the terminating zero, which otherwise
    // looks like a complete read.
    if (text.empty() || *end != '\0' || errno == ERANGE) {
        return std::nullopt;
    }
    return v;
}

std::optional<long> ReadLong(const std::string& text) {
    // strtol would skip leading blanks and accept a plus sign; looking at the first character
    // refuses both. A lone "-" passes here but fails below, since strtol then converts nothing and
    // leaves `end` on the dash.
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

// Only the part after the last slash is judged, and it needs at least one character before the
// extension: "out/a.PNG" passes, while "out/.png" is refused because its name is just four
// characters long.
std::optional<std::string> CheckPngName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Any case, as file managers and cameras write it.
    if (name.size() <= 4 || strcasecmp(name.c_str() + name.size() - 4, ".png") != 0) {
        return "the output " + path + " does not end in .png";
    }
    return std::nullopt;
}

CommandLine::CommandLine(std::string command, std::string usage)
    : m_command(std::move(command)), m_usage(std::move(usage)) {}

// Goes into the list directly, not through Custom, because it takes no value. Parse then hands the
// callback an empty string, which it ignores. Giving a switch twice is harmless, as it stores the
// same value again.
void CommandLine::Flag(const char* name, bool& target, bool value) {
    m_options.push_back({name, false, [&target, value](const std::string&) {
                             target = value;
                             return std::optional<std::string>();
                         }});
}

// The declarations that take a value all end up here. A reason returned by `take` stops the parse
// and is printed as the usage error.
void CommandLine::Custom(const char* name,
                         std::function<std::optional<std::string>(const std::string&)> take) {
    m_options.push_back({name, true, std::move(take)});
}

void CommandLine::Text(const char* name, std::string& target) {
    Custom(name, [&target](const std::string& v) {
        target = v;
        return std::optional<std::string>();
    });
}

void CommandLine::PngOutput(const char* name, std::string& target) {
    Custom(name, [&target](const std::string& v) {
        target = v;
        return CheckPngName(v);
    });
}

// The value is reduced as a double and only then narrowed to float: 7 becomes about 0.717 (7 -
// 6.283), and 4 becomes about -2.283, the same direction reached the other way round.
void CommandLine::Angle(const char* name, float& target) {
    // The callback runs after this call has returned, so it keeps its own copy of the name for the
    // message.
    const std::string option = name;
    Custom(name, [&target, option](const std::string& v) -> std::optional<std::string> {
        char* end = nullptr;
        errno = 0;
        const double a = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0' || !std::isfinite(a) || errno == ERANGE) {
            return "bad angle '" + v + "' for " + option + " (a finite number of radians)";
        }
        // Any finite angle is one turn of the circle: taken as its remainder of whole turns
        // (exact in double), so that a large one keeps what precision a float angle has.
        target = static_cast<float>(std::remainder(a, 2.0 * M_PI));
        return std::nullopt;
    });
}

void CommandLine::Distance(const char* name, float& target) {
    Custom(name, [&target](const std::string& v) -> std::optional<std::string> {
        const std::optional<float> f = ReadFloat(v);
        // Written as a negated "within range" so that NaN, for which both comparisons are false,
        // is refused too.
        if (!f || !(*f >= kelo::kMinDistance && *f <= kelo::kMaxDistance)) {
            return "bad distance '" + v + "' (0.2 to 100)";
        }
        target = *f;
        return std::nullopt;
    });
}

void CommandLine::View(const char* name, kelo::StandardView& target) {
    Custom(name, [&target](const std::string& v) -> std::optional<std::string> {
        const std::optional<kelo::StandardView> view = kelo::StandardViewNamed(v);
        if (!view) {
            return "bad view '" + v + "' (front, back, left, right, top or bottom)";
        }
        target = *view;
        return std::nullopt;
    });
}

// Splits at the first "x": "640x480" gives 640 and 480. "640x" fails on its empty second half and
// "1x2x3" on "2x3". Neither target changes unless both halves are good.
void CommandLine::Size(const char* name, int& width, int& height) {
    Custom(name, [&width, &height](const std::string& v) -> std::optional<std::string> {
        const size_t x = v.find('x');
        const std::optional<long> w =
            x == std::string::npos ? std::nullopt : ReadLong(v.substr(0, x));
        const std::optional<long> h =
            x == std::string::npos ? std::nullopt : ReadLong(v.substr(x + 1));
        if (!w || !h || *w < 1 || *h < 1 || *w > kMaxPictureSide || *h > kMaxPictureSide) {
            return "bad size '" + v + "' (WxH, 1 to " + std::to_string(kMaxPictureSide) + " each)";
        }
        width = static_cast<int>(*w);
        height = static_cast<int>(*h);
        return std::nullopt;
    });
}

void CommandLine::Side(const char* name, int& target, int maxSide) {
    Custom(name, [&target, maxSide](const std::string& v) -> std::optional<std::string> {
        const std::optional<long> n = ReadLong(v);
        if (!n || *n < 1 || *n > maxSide) {
            return "bad size '" + v + "' (1 to " + std::to_string(maxSide) + ")";
        }
        target = static_cast<int>(*n);
        return std::nullopt;
    });
}

void CommandLine::Count(const char* name, int& target, int lowest, int highest) {
    const std::string option = name;
    Custom(name,
           [&target, lowest, highest, option](const std::string& v) -> std::optional<std::string> {
               const std::optional<long> n = ReadLong(v);
               if (!n || *n < lowest || *n > highest) {
                   return "bad value '" + v + "' for " + option + " (" + std::to_string(lowest) +
                          " to " + std::to_string(highest) + ")";
               }
               // The cast cannot lose anything, since the value has just been found to lie between
               // two ints.
               target = static_cast<int>(*n);
               return std::nullopt;
           });
}

std::optional<std::string> ReadColour(const std::string& text, uint32_t& target) {
    // Checking length and digits first means strtoul below cannot meet a sign, a blank or an "0x"
    // prefix, and six digits cannot exceed 0xFFFFFF. For example "ff8000" is stored as 0x00FF8000.
    if (text.size() != 6 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        return "bad colour '" + text + "' (RRGGBB in hex)";
    }
    target = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
    return std::nullopt;
}

void CommandLine::Colour(const char* name, uint32_t& target) {
    Custom(name, [&target](const std::string& v) { return ReadColour(v, target); });
}

// Stops at the first problem or at --help, whichever comes first, so options read before that
// point have already changed their targets. A caller should use the targets only when nothing is
// returned.
std::optional<int> CommandLine::Parse(const CommandArgs& args,
                                      std::vector<std::string>& positionals) const {
    positionals.clear();
    // An option that takes a value given twice is a mistake either way it is read.
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(m_usage.c_str(), stdout);
            return 0;
        }
        // A lone "-" and an empty argument count as positionals. Anything longer that starts with
        // a dash must be a declared option, so a negative number standing alone is reported as
        // unknown.
        if (a.size() < 2 || a[0] != '-') {
            positionals.push_back(a);
            continue;
        }
        const Option* option = nullptr;
        // The loop runs to the end, so if a name was declared twice the later declaration wins.
        for (const Option& o : m_options) {
            if (o.name == a) {
                option = &o;
            }
        }
        if (option == nullptr) {
            return UsageError("unknown option '" + a + "'");
        }
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= args.size()) {
                return UsageError(a + " needs a value");
            }
            if (!given.insert(a).second) {
                return UsageError(a + " is given more than once");
            }
            // Takes the next argument whatever it looks like, which is what lets "--angle-x -1.5"
            // work. It also means that "--help" right after such an option is read as its value.
            value = args[++i];
        }
        if (std::optional<std::string> why = option->take(value)) {
            return UsageError(*why);
        }
    }
    return std::nullopt;
}

std::optional<int> CommandLine::One(const std::vector<std::string>& positionals, const char* what,
                                    std::string& target) const {
    if (positionals.empty()) {
        return UsageError(std::string("no ") + what + " given");
    }
    if (positionals.size() > 1) {
        return UsageError(std::string("more than one ") + what + " given");
    }
    target = positionals[0];
    return std::nullopt;
}

// Judges by the text alone, so an option given with an empty value counts as missing.
std::optional<int> CommandLine::Required(const char* name, const std::string& value) const {
    if (value.empty()) {
        return UsageError(std::string(name) + " is required");
    }
    return std::nullopt;
}

// `why` quotes what was typed, maybe a file name: shown safely, it stays one line.
int CommandLine::UsageError(const std::string& why) const {
    std::fprintf(stderr, "kelotool %s: %s (kelotool %s --help shows the usage)\n",
                 m_command.c_str(), kelo::platform::ShownName(why).c_str(), m_command.c_str());
    return 2;
}

ToolOptions ReadToolOptions(const kelo::platform::Environment& env) {
    ToolOptions options;
    options.environment = kelo::ReadEnvironmentOptions(env, options.warnings);
    const std::string xdg = env.Find("XDG_CACHE_HOME").value_or("");
    const std::string home = env.Find("HOME").value_or("");
    // A relative XDG_CACHE_HOME is passed over as if unset, and HOME is tried next: with
    // HOME=/home/u the result is /home/u/.cache. A relative HOME leaves the directory empty.
    options.cacheHome = !xdg.empty() && xdg[0] == '/'     ? xdg
                        : !home.empty() && home[0] == '/' ? home + "/.cache"
                                                          : std::string();
    return options;
}

void EndProcessNow(const ToolOptions& options, int status) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr bool kSanitized = true;
#else
    constexpr bool kSanitized = false;
#endif
    if (!options.processEndsAfter || kSanitized) {
        return;
    }
    // _Exit does not flush stdio buffers, so without these two calls output still held in them
    // would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The line keeps references to `frame` and `view`, so both must still exist when it is parsed. The
// view goes into its own variable instead of straight into the angles, so the order of --view and
// --angle-x on the command line makes no difference.
void DeclareViewOptions(CommandLine& line, SceneFrameRequest& frame, kelo::StandardView& view) {
    line.Flag("--flat", frame.flat);
    line.Flag("--no-texturing", frame.texturing, false);
    line.Flag("--wire", frame.wire);
    line.Flag("--seams", frame.seams);
    line.View("--view", view);
    line.Flag("--orthographic", frame.orthographic);
    line.Angle("--angle-x", frame.angleX);
    line.Angle("--angle-y", frame.angleY);
    line.Distance("--distance", frame.distance);
}

// Adds to the angles instead of setting them, so it must run once per parse; a second call would
// count the view's turn twice. The sums are not brought back within -pi..pi.
void TurnFromView(SceneFrameRequest& frame, kelo::StandardView view) {
    const kelo::ViewAngles angles = kelo::StandardViewAngles(view);
    frame.angleX += angles.x;
    frame.angleY += angles.y;
}

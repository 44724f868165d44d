#include "app/command_line.h"

#include <array>
#include <climits>
#include <cstddef>

#include "common/refusal.h"
#include "common/text.h"

namespace app {

namespace {

// A field cut out of the command line fills a 20-byte buffer: at most 19 characters.
constexpr std::size_t kFieldLimit = 19;

enum class Fields { kNone, kTwoNumbers, kFiveNumbers, kText, kNumberAndLastWord };

struct SwitchRow {
    std::string_view text;
    int operation;
    Fields fields;
    // What the switch expects, for the reason of a refusal.
    std::string_view usage;
};

// Searched for in this order; the first text found anywhere in the command line wins. The
// trailing blanks belong to the texts. "-func1" comes last because it is a prefix of the
// two-digit switches.
constexpr std::array<SwitchRow, 15> kSwitches = {{
    {"-func0", 0, Fields::kNone, ""},
    {"-func2", 2, Fields::kNone, ""},
    {"-func3", 3, Fields::kNone, ""},
    {"-func5", 5, Fields::kNone, ""},
    {"-func6", 6, Fields::kNone, ""},
    {"-func7", 7, Fields::kNone, ""},
    {"-func8", 8, Fields::kNone, ""},
    {"-func9 ", 9, Fields::kTwoNumbers,
     "-func9 takes two numbers: PORT FORM (the accelerated disk's port and its port form)"},
    {"-func10 ", 10, Fields::kFiveNumbers,
     "-func10 takes five numbers: SSDPORT SSDFORM DISKPORT DISKFORM WIPEDISK (the cache SSD's "
     "port and port form, the disk's port and port form, the diskpart number of the SSD to "
     "wipe)"},
    {"-func11 ", 11, Fields::kText,
     "-func11 takes the disks of the new RAID 0 volume in at most 19 characters: DISKS"},
    {"-func12 ", 12, Fields::kText,
     "-func12 takes the disks of the new RAID 1 volume in at most 19 characters: DISKS"},
    {"-func13", 13, Fields::kNumberAndLastWord,
     "-func13 takes a number and a word: PORT VOLUME (the cache SSD's port and the name of the "
     "volume to accelerate)"},
    {"-func14 ", 14, Fields::kText,
     "-func14 takes a word of at most 19 characters: VOLUME (the name of the accelerated "
     "volume)"},
    {"-func15 ", 15, Fields::kText,
     "-func15 takes the disks of the new RAID 0 volume in at most 19 characters: DISKS"},
    {"-func1", 1, Fields::kNone, ""},
}};

// Reads the fields of one switch at fixed positions from the start of the command line.
class FieldReader {
  public:
    FieldReader(std::string_view line, const SwitchRow& row) : line_(line), row_(row) {}

    struct Number {
        int value = 0;
        bool empty = true;
        std::size_t end = 0;  // position of the character that ended the digits
    };

    // The digits from pos on; the value of an empty run is 0.
    Number ReadNumber(std::size_t pos) const {
        Number number;
        std::size_t end = pos;
        while (end < line_.size() && line_[end] >= '0' && line_[end] <= '9') ++end;
        const std::size_t count = end - pos;
        if (count > kFieldLimit) {
            Refuse("the number at position " + std::to_string(pos) + " has " +
                   std::to_string(count) + " digits (at most 19)");
        }
        long long value = 0;
        for (std::size_t i = pos; i < end; ++i) {
            value = value * 10 + (line_[i] - '0');
            if (value > INT_MAX) {
                Refuse("the number at position " + std::to_string(pos) + " is larger than " +
                       std::to_string(INT_MAX));
            }
        }
        number.value = static_cast<int>(value);
        number.empty = count == 0;
        number.end = end;
        return number;
    }

    // A number that names a port or a disk: an empty field would read as 0 and name port 0 or
    // disk 0, which the caller did not ask for.
    Number ReadPortOrDisk(std::size_t pos, int fieldNo) const {
        const Number number = ReadNumber(pos);
        if (number.empty) {
            Refuse("number " + std::to_string(fieldNo) + " (at position " + std::to_string(pos) +
                   ") is empty; a port or a disk is named by at least one digit");
        }
        return number;
    }

    // A number that must be followed by a separator; returns where the next field begins.
    std::size_t RequireSeparatorAfter(const Number& number, int fieldNo) const {
        if (number.end >= line_.size()) {
            Refuse("the line ends after number " + std::to_string(fieldNo) +
                   ", where a separator and the next number belong");
        }
        return number.end + 1;
    }

    // The next field begins after the character that ended this one, or at the end of the text.
    std::size_t NextAfter(const Number& number) const {
        return number.end < line_.size() ? number.end + 1 : line_.size();
    }

    std::string Text(std::size_t pos, std::string_view what) const {
        const std::string_view value = pos < line_.size() ? line_.substr(pos) : std::string_view();
        if (value.size() > kFieldLimit) {
            Refuse("the " + std::string(what) + " has " + std::to_string(value.size()) +
                   " characters (at most 19)");
        }
        return std::string(value);
    }

    [[noreturn]] void Refuse(const std::string& why) const {
        throw Refusal("command line \"" + std::string(line_) + "\": " + std::string(row_.usage) +
                      "; " + why);
    }

    std::size_t Size() const { return line_.size(); }

  private:
    std::string_view line_;
    const SwitchRow& row_;
};

// Whether "-func" and the digits run digits, followed by the character after (0 at the end of
// the line), is a switch as it must be written: the switches without fields stand alone ("-func3",
// the run ends at a non-digit), "-func13" needs no blank, the other switches with fields need their
// blank.
bool IsSwitchAsWritten(std::string_view digits, char after) {
    for (const SwitchRow& row : kSwitches) {
        std::string_view text = row.text.substr(5);  // past "-func"
        const bool blank = !text.empty() && text.back() == ' ';
        if (blank) text.remove_suffix(1);
        if (text == digits) return !blank || after == ' ';
    }
    return false;
}

// A near miss is a "-func" and digit run that holds a switch's text but is not that switch as it
// must be written: "-func16" (it holds "-func1"), "-func132" (it holds "-func13"), "-func00",
// "-func12" without the blank its fields need. Taken for the switch it holds, it would run that
// operation: "-func16" would switch the controller to IDE mode. Every "-func" of the line is
// looked at, so that a line holding a near miss is refused whatever else it holds. "-func4" holds
// no switch's text and is no near miss.
void RefuseNearMisses(std::string_view line) {
    constexpr std::string_view kPrefix = "-func";
    for (std::size_t at = line.find(kPrefix); at != std::string_view::npos;
         at = line.find(kPrefix, at + 1)) {
        const std::size_t first = at + kPrefix.size();
        std::size_t end = first;
        while (end < line.size() && text::IsDigit(static_cast<unsigned char>(line[end]))) ++end;
        if (end == first) continue;
        const char after = end < line.size() ? line[end] : '\0';
        if (IsSwitchAsWritten(line.substr(first, end - first), after)) continue;
        // The run and the character after it, where a switch's blank would stand.
        const std::string_view written = line.substr(at, end - at + (end < line.size() ? 1 : 0));
        // A switch with fields written without its blank ("-func9" alone: a forgotten port)
        // counts too: it holds the switch's name.
        const std::string_view digits = line.substr(first, end - first);
        bool holdsSwitch = false;
        for (const SwitchRow& row : kSwitches) {
            const bool blank = row.text.back() == ' ';
            holdsSwitch = holdsSwitch || written.find(row.text) != std::string_view::npos ||
                          (blank && row.text.substr(5, row.text.size() - 6) == digits);
        }
        if (!holdsSwitch) continue;
        throw Refusal("command line \"" + std::string(line) + "\": \"" +
                      std::string(line.substr(at, end - at)) +
                      "\" names no operation (the switches are -func0 to -func15; -func9, -func10, "
                      "-func11, -func12, -func14 and -func15 take a blank before their fields)");
    }
}

}  // namespace

std::optional<OperationRequest> ParseCommandLine(std::string_view commandLine) {
    const SwitchRow* found = nullptr;
    for (const SwitchRow& row : kSwitches) {
        if (commandLine.find(row.text) != std::string_view::npos) {
            found = &row;
            break;
        }
    }
    RefuseNearMisses(commandLine);
    if (found == nullptr) return std::nullopt;

    OperationRequest request;
    request.operation = found->operation;
    const FieldReader reader(commandLine, *found);
    // Fields are read at fixed positions from the start of the line: a switch with fields
    // anywhere else would have them read from text that is not its own.
    if (found->fields != Fields::kNone && commandLine.find(found->text) != 0) {
        reader.Refuse("the switch must stand at the start of the line");
    }
    switch (found->fields) {
        case Fields::kNone:
            break;
        case Fields::kTwoNumbers: {
            const auto f1 = reader.ReadPortOrDisk(7, 1);
            const auto f2 = reader.ReadNumber(reader.RequireSeparatorAfter(f1, 1));
            request.nParam1 = f1.value;
            request.nParam2 = f2.value;
            break;
        }
        case Fields::kFiveNumbers: {
            const auto f1 = reader.ReadPortOrDisk(8, 1);
            const auto f2 = reader.ReadNumber(reader.RequireSeparatorAfter(f1, 1));
            const auto f3 = reader.ReadPortOrDisk(reader.RequireSeparatorAfter(f2, 2), 3);
            const auto f4 = reader.ReadNumber(reader.RequireSeparatorAfter(f3, 3));
            const auto f5 = reader.ReadPortOrDisk(reader.NextAfter(f4), 5);
            request.nParam1 = f1.value;
            request.nParam2 = f3.value;
            request.nParam3 = f5.value;
            request.nParam4 = f2.value;
            request.nParam5 = f4.value;
            break;
        }
        case Fields::kText:
            request.pszText = reader.Text(8, "text");
            break;
        case Fields::kNumberAndLastWord: {
            if (reader.Size() < 8) reader.Refuse("the line ends before the number");
            request.nParam1 = reader.ReadPortOrDisk(8, 1).value;
            const std::size_t blank = commandLine.rfind(' ');
            request.pszText = blank == std::string_view::npos ? std::string()
                                                              : reader.Text(blank + 1, "last word");
            break;
        }
    }
    return request;
}

std::string DescribeRequest(const OperationRequest& request) {
    const auto number = [](int value) { return std::to_string(value); };
    const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
    switch (request.operation) {
        case 0:
            return "scan the machine and write Diskmode.xml";
        case 1:
            return "switch the controller to IDE mode";
        case 2:
            return "switch the controller to AHCI mode";
        case 3:
            return "switch the controller to RAID mode";
        case 5:
            return "remove IRST";
        case 6:
            return "install IRST";
        case 7:
            return "register the follow-up program for the next logon";
        case 8:
            return "withdraw the follow-up program";
        case 9:
            return "end the acceleration of the disk on port " + number(request.nParam1) +
                   " (form " + number(request.nParam2) + ")";
        case 10:
            return "cache SSD port " + number(request.nParam1) + " (form " +
                   number(request.nParam4) + "), disk port " + number(request.nParam2) + " (form " +
                   number(request.nParam5) + "), wipe diskpart disk " + number(request.nParam3);
        case 11:
        case 15:
            return "create a RAID 0 volume from the disks " + quoted(request.pszText);
        case 12:
            return "create a RAID 1 volume from the disks " + quoted(request.pszText);
        case 13:
            return "accelerate the volume " + quoted(request.pszText) +
                   " with the cache SSD on port " + number(request.nParam1);
        case 14:
            return "end the acceleration of the volume " + quoted(request.pszText);
        default:
            return "operation " + number(request.operation);
    }
}

}  // namespace app

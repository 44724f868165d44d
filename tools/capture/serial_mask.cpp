#include "serial_mask.h"

#include <cstdint>
#include <map>
#include <optional>

#include "common/text.h"

namespace capture {

namespace {

// IDENTIFY words 10-19 in a SENDCMDOUTPARAMS answer: 20 characters, high byte first in a word.
constexpr std::size_t kIdentifyAt = 16;
constexpr std::size_t kSerialAt = kIdentifyAt + 2 * 10;
constexpr std::size_t kSerialBytes = 20;
// STORAGE_DEVICE_DESCRIPTOR: SerialNumberOffset, and the header the texts follow.
constexpr std::size_t kSerialOffsetField = 24;
constexpr std::size_t kDescriptorHeader = 36;

bool Maskable(char c) {
    return c > 0x20 && c < 0x7F;
}

// Where a serial stands: a text and the place it came from.
struct Place {
    std::string* bytes = nullptr;
    std::size_t at = 0;    // first byte of the text in *bytes
    bool swapped = false;  // IDENTIFY order: the two bytes of each word exchanged
    std::string text;      // as read, in reading order
};

std::string ReadPlace(const std::string& bytes, std::size_t at, std::size_t length, bool swapped) {
    std::string text(length, '\0');
    for (std::size_t i = 0; i < length; ++i) text[i] = bytes[at + (swapped ? i ^ 1 : i)];
    return text;
}

void WritePlace(const Place& place, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        (*place.bytes)[place.at + (place.swapped ? i ^ 1 : i)] = text[i];
}

// The maskable characters of a text, upper-cased: what identifies a serial.
std::string Key(const std::string& text) {
    std::string key;
    for (char c : text)
        if (Maskable(c)) key += c;
    return text::Upper(key);
}

// The part of a text from its first to its last maskable character, upper-cased (for the
// containment test of the pairing).
std::string Core(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && !Maskable(text[begin])) ++begin;
    while (end > begin && !Maskable(text[end - 1])) --end;
    return text::Upper(text.substr(begin, end - begin));
}

// The text with its maskable characters replaced, in order, by those of a stand-in.
std::string Apply(const std::string& text, const std::string& standIn) {
    std::string out = text;
    std::size_t next = 0;
    for (char& c : out)
        if (Maskable(c) && next < standIn.size()) c = standIn[next++];
    return out;
}

std::string Base36(std::uint32_t n) {
    static const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 36]);
        n /= 36;
    } while (n != 0);
    return out;
}

// The k-th stand-in of a length: "SN" and k, zero-padded ("SN00000000000K"), or as much of k as
// fits in a shorter one.
std::string StandIn(std::uint32_t k, std::size_t length) {
    const std::string number = Base36(k);
    if (length >= number.size() + 2)
        return "SN" + std::string(length - number.size() - 2, '0') + number;
    if (length >= number.size()) return std::string(length - number.size(), '0') + number;
    return number.substr(number.size() - length);
}

struct Mapping {
    std::map<std::string, std::string> byKey;  // serial key -> stand-in of its maskable characters
    std::uint32_t next = 1;

    // A stand-in that is neither a real serial nor given to another one; a short serial may
    // have to share one when its length leaves too few.
    std::string Fresh(const std::string& key, const std::map<std::string, bool>& originals) {
        std::string candidate;
        for (int tries = 0; tries < 4096; ++tries) {
            candidate = StandIn(next++, key.size());
            bool clash = originals.count(candidate) != 0;
            for (const auto& entry : byKey) clash = clash || entry.second == candidate;
            if (!clash) break;
        }
        return candidate;
    }
};

}  // namespace

int MaskSerials(const std::vector<DriveSerials>& drives, std::string* rstcliReport) {
    std::vector<Place> identify, descriptor, report;
    for (const DriveSerials& d : drives) {
        if (d.identify != nullptr && d.identify->size() >= kSerialAt + kSerialBytes) {
            identify.push_back(Place{d.identify, kSerialAt, true,
                                     ReadPlace(*d.identify, kSerialAt, kSerialBytes, true)});
        }
        if (d.descriptor != nullptr) {
            const std::string& bytes = *d.descriptor;
            std::size_t offset = 0;
            for (std::size_t i = 0; i < 4 && kSerialOffsetField + i < bytes.size(); ++i)
                offset |= static_cast<std::size_t>(
                              static_cast<unsigned char>(bytes[kSerialOffsetField + i]))
                          << (8 * i);
            if (offset >= kDescriptorHeader && offset < bytes.size()) {
                std::size_t end = offset;
                while (end < bytes.size() && bytes[end] != '\0') ++end;
                descriptor.push_back(
                    Place{d.descriptor, offset, false, bytes.substr(offset, end - offset)});
            }
        }
    }
    if (rstcliReport != nullptr) {
        static const std::string key = "Serial Number:";
        std::size_t pos = 0;
        while ((pos = rstcliReport->find(key, pos)) != std::string::npos) {
            std::size_t begin = pos + key.size();
            std::size_t end = begin;
            while (end < rstcliReport->size() && (*rstcliReport)[end] != '\r' &&
                   (*rstcliReport)[end] != '\n')
                ++end;
            report.push_back(
                Place{rstcliReport, begin, false, rstcliReport->substr(begin, end - begin)});
            pos = end;
        }
    }

    // Every serial as it was, so that no stand-in repeats a real one.
    std::map<std::string, bool> originals;
    for (const auto* places : {&identify, &descriptor, &report})
        for (const Place& p : *places) originals[Key(p.text)] = true;

    for (std::uint32_t attempt = 0; attempt < 64; ++attempt) {
        Mapping mapping;
        mapping.next = 1 + attempt * 997;
        auto standInOf = [&](const std::string& key) -> std::string {
            if (key.empty()) return std::string();
            auto it = mapping.byKey.find(key);
            if (it != mapping.byKey.end()) return it->second;
            return mapping.byKey[key] = mapping.Fresh(key, originals);
        };
        std::vector<std::string> identifyOut, descriptorOut, reportOut;
        for (const Place& p : identify)
            identifyOut.push_back(Apply(p.text, standInOf(Key(p.text))));
        for (const Place& p : descriptor)
            descriptorOut.push_back(Apply(p.text, standInOf(Key(p.text))));
        for (const Place& p : report) {
            const std::string key = Key(p.text);
            std::optional<std::string> derived;
            // A report serial inside a drive's serial takes the same part of its stand-in.
            if (!key.empty() && mapping.byKey.count(key) == 0) {
                for (std::size_t i = 0; i < identify.size() && !derived; ++i) {
                    const std::string core = Core(identify[i].text);
                    const std::size_t at = core.find(Core(p.text));
                    if (at != std::string::npos)
                        derived = Core(identifyOut[i]).substr(at, Core(p.text).size());
                }
            }
            reportOut.push_back(derived ? Apply(p.text, Key(*derived))
                                        : Apply(p.text, standInOf(key)));
        }

        // The pairing test of the report: a drive pairs with a report disk whose serial stands
        // in the drive's serial. It must come out the same for every pair.
        bool kept = true;
        for (std::size_t i = 0; i < identify.size() && kept; ++i) {
            for (std::size_t j = 0; j < report.size() && kept; ++j) {
                const std::string before = Core(report[j].text);
                const std::string after = Core(reportOut[j]);
                if (before.empty()) continue;
                kept = text::Contains(Core(identify[i].text), before) ==
                       text::Contains(Core(identifyOut[i]), after);
            }
        }
        if (!kept) continue;

        int replaced = 0;
        auto write = [&](const std::vector<Place>& places, const std::vector<std::string>& out) {
            for (std::size_t i = 0; i < places.size(); ++i) {
                if (out[i] == places[i].text) continue;
                WritePlace(places[i], out[i]);
                ++replaced;
            }
        };
        write(identify, identifyOut);
        write(descriptor, descriptorOut);
        write(report, reportOut);
        // IDENTIFY word 255: with signature A5h in its low byte, its high byte makes the 512
        // bytes sum to zero.
        for (const Place& p : identify) {
            std::string& bytes = *p.bytes;
            if (bytes.size() < kIdentifyAt + 512 ||
                static_cast<unsigned char>(bytes[kIdentifyAt + 510]) != 0xA5)
                continue;
            unsigned sum = 0;
            for (std::size_t i = 0; i < 511; ++i)
                sum += static_cast<unsigned char>(bytes[kIdentifyAt + i]);
            bytes[kIdentifyAt + 511] = static_cast<char>((256 - (sum & 0xFF)) & 0xFF);
        }
        return replaced;
    }
    return -1;
}

}  // namespace capture

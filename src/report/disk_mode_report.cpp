#include "report/disk_mode_report.h"

#include <stdexcept>
#include <string>

#include "common/errors.h"
#include "common/failure.h"
#include "common/text.h"
#include "common/windows_releases.h"
#include "irst/information.h"
#include "irst/release.h"
#include "platform/pch_mode.h"
#include "platform/pci.h"
#include "platform/windows_release.h"
#include "report/report_document.h"
#include "report/scan.h"
#include "report/sections.h"
#include "run/launcher.h"
#include "run/run_context.h"

namespace report {

namespace {

using platform::ControllerKind;

// How often a deleted file is looked for again, and how long an old report held open by a reader
// is waited for beyond the first second before the run gives up.
constexpr std::uint32_t kPollStepMs = 50;
constexpr std::uint32_t kOldReportGraceMs = 5000;

std::string ReportPath(const run::RunContext& ctx) {
    return text::JoinPath(ctx.programDirectory, kReportFileName);
}

// Puts the document in place in one step: written to a temporary file beside the report, then
// moved over it. A reader sees the old state (absent) or the whole new report, never a part.
bool PutInPlace(run::RunContext& ctx, const ReportDocument& doc) {
    const std::string target = ReportPath(ctx);
    const std::string temporary = target + ".tmp";
    const os::Status written = ctx.os.files.WriteFile(temporary, doc.Text());
    if (!written) {
        ctx.log.Write("the report cannot be created: " + temporary + " cannot be written (" +
                      ErrorText(written.Code()) + ")");
        ctx.os.files.DeleteFile(temporary);
        return false;
    }
    const os::Status replaced = ctx.os.files.ReplaceFile(temporary, target);
    if (!replaced) {
        ctx.log.Write("the report cannot be put in place: " + target + " (" +
                      ErrorText(replaced.Code()) + ")");
        ctx.os.files.DeleteFile(temporary);
        return false;
    }
    ctx.log.Write("wrote " + target + " (" + std::to_string(doc.Text().size()) + " bytes)");
    return true;
}

// An error ending: the report says what it could, and the run ends as a failure.
[[noreturn]] void ErrorEnding(run::RunContext& ctx, const ReportDocument& doc,
                              const std::string& why) {
    ctx.log.Write("report ending: " + why);
    PutInPlace(ctx, doc);
    throw Failure::Logged("report ending: " + why);
}

void ZeroModes(ReportDocument& doc) {
    doc.WriteReportLine("<IDE>0</IDE>");
    doc.WriteReportLine("<AHCI>0</AHCI>");
    doc.WriteReportLine("<RAID>0</RAID>");
}

void CurrentLine(ReportDocument& doc, platform::ControllerKind kind) {
    switch (kind) {
        case ControllerKind::Ide:
            doc.WriteReportLine("<Current>IDE</Current>");
            break;
        case ControllerKind::Ahci:
            doc.WriteReportLine("<Current>AHCI</Current>");
            break;
        case ControllerKind::Raid:
            doc.WriteReportLine("<Current>RAID</Current>");
            break;
        case ControllerKind::None:
            break;
    }
}

void CurrentLine(ReportDocument& doc, platform::PchMode mode) {
    switch (mode) {
        case platform::PchMode::Ide:
            doc.WriteReportLine("<Current>IDE</Current>");
            break;
        case platform::PchMode::Raid:
            doc.WriteReportLine("<Current>RAID</Current>");
            break;
        case platform::PchMode::Ahci:
            doc.WriteReportLine("<Current>AHCI</Current>");
            break;
        case platform::PchMode::None:
            break;
    }
}

bool IsX79(std::uint32_t shiftedSignature) {
    return platform::IsMember(platform::X79Signature, shiftedSignature);
}

// Removes the old report. A reader that holds it open may keep it for a moment; the run waits a
// bounded time for it and otherwise ends without touching it.
void RemoveOldReport(run::RunContext& ctx) {
    const std::string path = ReportPath(ctx);
    if (DeleteFileAndWait(ctx, path, 1000)) return;
    ctx.log.Write("the old report is still held open; waiting for it to be released");
    for (std::uint32_t waited = 0; waited < kOldReportGraceMs; waited += 500) {
        if (DeleteFileAndWait(ctx, path, 500)) return;
    }
    ctx.log.Write("the old report cannot be deleted; no report is written");
    throw Failure::Logged("the old report cannot be deleted");
}

}  // namespace

bool DeleteFileAndWait(run::RunContext& ctx, const std::string& path, std::uint32_t boundMs) {
    ctx.os.files.DeleteFile(path);
    for (std::uint32_t waited = 0;; waited += kPollStepMs) {
        if (!ctx.os.files.CanOpenForRead(path)) return true;
        if (waited >= boundMs) return false;
        ctx.os.clock.Sleep(kPollStepMs);
        ctx.os.files.DeleteFile(path);
    }
}

void WriteDiskModeReport(run::RunContext& ctx) {
    run::Inventory* scanned = ScanDisks(ctx);
    if (scanned == nullptr) {
        // A report that said "no IRST disks" when IRST's view could not be had would be wrong.
        throw Failure("rstcli's information run has not ended within " +
                      std::to_string(irst::kInformationRunBound / 1000) +
                      " s; no report is written");
    }
    run::Inventory& inventory = *scanned;
    const platform::ControllerKind kind =
        platform::KindOfController(platform::DetectSataController(ctx));
    RemoveOldReport(ctx);

    ReportDocument doc;
    doc.WriteReportLine(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    doc.WriteReportLine("<root>");

    const std::uint32_t chipset = platform::ReadChipsetId(ctx);
    const std::uint32_t signature = platform::ReadCpuid(ctx, 1).eax >> 4;
    doc.Flag("B_Chip", platform::IsMember(platform::BChipIds, chipset));
    doc.Flag("H_Chip", platform::IsMember(platform::HChipIds, chipset));
    doc.Flag("S_Chip", platform::IsMember(platform::SChipIds, chipset));
    doc.Flag("GPT", inventory.disks.SystemDiskGpt == 1);
    doc.Flag("X99", platform::IsMember(platform::X99ChipIds, chipset));
    doc.Flag("X79", IsX79(signature & 0xFFFFu));
    // On X79 boards whose SATA function is one of the RAID identifiers the controller is taken to
    // be in RAID mode already.
    if (!platform::IsMember(platform::ListedChipIds, chipset) &&
        platform::IsMember(platform::SataRaidIds, platform::ReadSataFunctionId(ctx)) &&
        IsX79(signature)) {
        doc.WriteReportLine("<Current>RAID</Current>");
    }

    if (!releases::IsReportedRelease(ctx.osCode)) {
        doc.WriteReportLine("<ERR>This windows OS version can't be supported.</ERR>");
        doc.WriteReportLine("<IDE>0</IDE>");
        // These three elements stand on one line, which alone ends with CR LF.
        doc.WriteRaw("<AHCI>0</AHCI>");
        doc.WriteRaw("<RAID>0</RAID>");
        doc.WriteReportLine("</root>");
        ErrorEnding(ctx, doc, "Windows release " + std::to_string(ctx.osCode) + " refused");
    }
    doc.Element("OS", ctx.osCode);

    if (platform::CpuVendorText(ctx) != "GenuineIntel") {
        doc.WriteReportLine("<ERR>This is not intel platform.</ERR>");
        ZeroModes(doc);
        doc.WriteReportLine("</root>");
        ErrorEnding(ctx, doc, "not an Intel processor");
    }

    const platform::PchModeReading modes = platform::ReadPchModes(ctx);
    switch (modes.status) {
        case platform::PchModeStatus::LibraryMissing:
            doc.WriteReportLine("<ERR>Load zorm.dll fail!!</ERR>");
            ZeroModes(doc);
            doc.WriteReportLine("</root>");
            ErrorEnding(ctx, doc, "the PCH-mode library zorm.dll cannot be loaded");
        case platform::PchModeStatus::ExportMissing:
            doc.WriteReportLine("<ERR>Get function form zorm.dll fail !!</ERR>");
            ZeroModes(doc);
            CurrentLine(doc, kind);
            doc.WriteReportLine("</root>");
            ErrorEnding(ctx, doc, "an entry point of zorm.dll is missing");
        case platform::PchModeStatus::InitFailed:
        case platform::PchModeStatus::NoModeList:
            doc.WriteReportLine("<ERR>Get function form zorm.dll fail !!</ERR>");
            ZeroModes(doc);
            CurrentLine(doc, kind);
            break;
        case platform::PchModeStatus::Ok:
            CurrentLine(doc, modes.current);
            doc.Flag("IDE", modes.ideAllowed);
            doc.Flag("AHCI", modes.ahciAllowed);
            if (!modes.raidAllowed) {
                doc.WriteReportLine("<RAID>0</RAID>");
            } else if (platform::IsMember(platform::BChipIds, chipset)) {
                doc.WriteReportLine("<RAID>-1</RAID>");
            } else {
                doc.WriteReportLine("<RAID>1</RAID>");
            }
            break;
    }

    if (!irst::DetectIrstRelease(ctx)) {
        doc.WriteReportLine("<ERR>Please install IRST first. </ERR>");
        WriteDiskSections(ctx.log, inventory, doc);
        WriteDriveNumbers(inventory, doc);
        doc.WriteReportLine("</root>");
        ErrorEnding(ctx, doc, "no IRST release installed");
    }

    WriteDiskSections(ctx.log, inventory, doc);
    if (inventory.disks.SsdCount == 0 && inventory.rst.AccelerationPresent == 0) {
        doc.WriteReportLine("<ERR>The cache available hard drive can't be found.</ERR>");
    }
    WriteIrstSections(inventory, ctx.irstRelease, doc);
    WriteDriveNumbers(inventory, doc);
    doc.WriteReportLine("</root>");
    if (!PutInPlace(ctx, doc)) throw Failure::Logged("the report cannot be written");
}

}  // namespace report

// volkit-capture's work: everything VOLKIT reads of a PC, read through the same seam and the same
// routines of src/, written down as a machine description that the simulator runs as it is.
//
// Capturing changes nothing on the PC: it writes no registry value, never calls the PCH-mode
// library's SetPchMode or SaveToBios, runs only the tools VOLKIT's scan runs (rstcli -I from a
// temporary folder that it removes afterwards, diskpart "list disk" with its script and output
// in that folder), and leaves no file behind.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "os/os.h"

namespace capture {

struct Options {
    // Replace every serial number by a stand-in of the same length.
    bool maskSerials = false;
    // The capturing program and its version, recorded in the description.
    std::string programName = "volkit-capture";
    std::string programVersion;
};

// A machine folder: machine.json and the files it names, by file name.
struct MachineFolder {
    std::string machineJson;
    std::vector<std::pair<std::string, std::string>> files;
    // What could not be captured as it is, one line each (the capture still stands).
    std::vector<std::string> notes;
};

// Captures the PC behind the seam. The program file (os.files.ModuleFileName()) stands in the
// folder of VOLKIT.exe; the description names VOLKIT.exe there as the program. False with the
// reason when no description can be made, or when the temporary folder could not be removed.
bool CaptureMachine(os::Os& os, const Options& options, MachineFolder* folder, std::string* why);

// Whether a machine folder can be written at path: nothing is there and the folder above it
// exists, or an empty folder is there. The reason in *why when not.
bool FolderIsFree(os::Files& files, const std::string& path, std::string* why);

// Writes the folder through the seam: the folder is made (its parent must exist), or must be
// empty when it exists. Nothing is left half-written: on a failure the files written (and the
// folder, when it was made) are removed again. False with the reason.
bool WriteMachineFolder(os::Files& files, const std::string& path, const MachineFolder& folder,
                        std::string* why);

}  // namespace capture

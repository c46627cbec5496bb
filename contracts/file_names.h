// The files the programs of a package hand to one another: the loaders write
// them, the update scripts move and delete them, box_update and package_update
// read, check and remove them. A name changed here changes it for all; the
// package scripts in demo/ spell them out and must follow.
#pragma once

namespace contracts {

// The folder beside box_update that holds the loaders, the library, the
// scripts, the texts and the images; the programs work inside it.
inline constexpr const char* kTmpFolder = "_tmp_";

// The loaders' logs, appended line by line in their working folder.
inline constexpr const char* kSendLog = "HID_Send.log";
inline constexpr const char* kLoadLog = "HID_Load.log";
inline constexpr const char* kParamLog = "HID_param.log";
// Left by a loader when an image is sent whole: flash_loader in its working
// folder, flash_loader_basic in the folder above it.
inline constexpr const char* kMarkerFile = "HID_Load.tmp";
// Where the main script moves the marker of the image and of the second image.
inline constexpr const char* kImageMarker = "_load_Y.tmp";
inline constexpr const char* kSecondImageMarker = "_load_T.tmp";
// box_update's record of the HID devices it found at an arrival.
inline constexpr const char* kCheckHidLog = "_CheckHid.log";

// The instructions: D1 at the start, D3 after DONE.
inline constexpr const char* kD1 = "D1.txt";
inline constexpr const char* kD3 = "D3.txt";
// The image flashed together with the current one.
inline constexpr const char* kSecondImage = "v_107_5_enc.bin";

// The update scripts, each with the version prefix "" (version 0), "1" (-1)
// or "2" (-2): the main one (judged by the markers) and the two run for the
// named bootloaders (judged by the load log).
inline constexpr const char* kMainScript = "_load_2_tmp.bat";
inline constexpr const char* kScript2_2 = "_load_2-2_tmp.bat";
inline constexpr const char* kScript3 = "_load_3_tmp.bat";
inline constexpr const char* kScriptNames[] = {kMainScript, kScript2_2, kScript3};
inline constexpr const char* kVersionPrefixes[] = {"", "1", "2"};
// The file mask that finds any script of a version, after its prefix.
inline constexpr const char* kScriptMask = "_load_*_tmp.bat";

}  // namespace contracts

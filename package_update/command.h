// package_update's command line, apart from the program's start:
//   package_update --describe FILE                 writes a description to fill in
//   package_update DESCRIPTION [--programs DIR] [--out DIR] [--sign PRIVATE_KEY]
//                                                  builds the package folder and archive,
//                                                  with SHA256SUMS.sig when a key is given
//       [--code-sign-cert CERT --code-sign-key KEY | --code-sign-pkcs12 FILE]
//       [--code-sign-password-file FILE] [--code-sign-timestamp URL]
//                                                  and every Windows program code-signed
//                                                  (Authenticode) with the maker's certificate
//   package_update --check [--installed-library] FOLDER_OR_ARCHIVE
//                                                  checks a package; with the option a
//                                                  Linux package may leave out the HID
//                                                  library (the launcher supplies it);
//                                                  with --public-key (again for each key) the
//                                                  package must be signed with one of them;
//                                                  with --trust-ca (again for each authority)
//                                                  every Windows program must be code-signed
//                                                  with a certificate it issued
//   package_update --make-key NAME                 writes a key pair: NAME.key, NAME.pub
// Exit codes: 0 done (a clean package), 1 problems found or nothing built,
// 2 a mistake on the command line.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "package_update/package_io.h"

namespace package {

int RunCommand(const std::vector<std::string>& args, Ports ports,
               const std::filesystem::path& default_programs, std::ostream& out, std::ostream& err);

extern const char* const kUsage;

}  // namespace package

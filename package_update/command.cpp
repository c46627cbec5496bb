/*
 * Runs the package tool's command line: the first argument selects describing, checking or key
 * making, and anything else is a build. Exit codes are 0 for success, 1 for a refusal, a failure
 * or problems found, and 2 for a wrong command line. A build works on a file tree in memory and
 * writes its folder and archive only at the end, so an earlier error leaves neither behind. Its
 * order is fixed: signing programs changes their bytes, the manifest sums those bytes, and the
 * package signature covers the manifest.
 */
#include "package_update/command.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>

#include "package_update/binary_kind.h"
#include "package_update/code_signature.h"
#include "package_update/layout.h"
#include "package_update/manifest.h"
#include "signature/key_file.h"
#include "signature/signer.h"

namespace package {
namespace fs = std::filesystem;
namespace {

int Describe(const std::vector<std::string>& args, Ports ports, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  const fs::path file = args[1];
  // A description that was already filled in would otherwise be overwritten by the template.
  if (ports.folders.Exists(file)) {
    err << "package_update: \"" << file.string() << "\" already exists; it is left as it is\n";
    return 1;
  }
  ports.files.WriteBytes(file, kDescriptionTemplate);
  out << "wrote " << file.string() << ": fill it in, then run package_update " << file.string() << "\n";
  return 0;
}

int MakeKey(const std::vector<std::string>& args, Ports ports, std::ostream& out, std::ostream& err) {
  if (args.size() != 2) {
    err << kUsage;
    return 2;
  }
  // The endings are appended to the text, so a dot in the name survives: "maker.v2" gives
  // "maker.v2.key".
  const fs::path private_file = args[1] + ".key", public_file = args[1] + ".pub";
  // Both names are tested before either file is written, so a refusal leaves existing keys as they
  // are and writes no half of a new pair.
  for (const auto& file : {private_file, public_file}) {
    if (ports.folders.Exists(file)) {
      err << "package_update: \"" << file.string() << "\" already exists; it is left as it is\n";
      return 1;
    }
  }
  const auto pair = signature::MakeKeyPair();
  ports.folders.WritePrivate(private_file, pair.private_pem);
  ports.files.WriteBytes(public_file, pair.public_pem);
  out << "wrote " << private_file.string()
      << ": the private key; keep it offline, never in a package or a repository\n"
      << "wrote " << public_file.string()
      << ": the public key; build box_update with -DBOX_TRUSTED_KEYS=" << public_file.string() << "\n";
  return 0;
}

// A key to check with, named by its file name without the extension.
std::optional<signature::TrustedKey> ReadPublicKey(Ports ports, const fs::path& file, std::ostream& err) {
  const auto pem = ports.files.ReadBytes(file);
  if (!pem) {
    err << "package_update: the public key \"" << file.string() << "\" cannot be read\n";
    return std::nullopt;
  }
  // The parsed key is dropped; parsing here lets a wrong file be reported by name before the
  // package is loaded.
  if (!signature::ReadPublicKeyPem(*pem)) {
    err << "package_update: \"" << file.string() << "\" is no P-256 public key in PEM form\n";
    return std::nullopt;
  }
  return signature::TrustedKey{file.stem().string(), *pem};
}

// The authorities a Windows program's certificate must chain to, as PEM.
bool ReadAuthority(Ports ports, const fs::path& file, std::string& authorities, std::ostream& err) {
  const auto pem = ports.files.ReadBytes(file);
  if (!pem) {
    err << "package_update: the certificate authority \"" << file.string()
        << "\" cannot be read: check its path and that you may read it\n";
    return false;
  }
  // Only the PEM heading is looked for, which catches a DER file; the certificate itself is not
  // parsed here.
  if (pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
    err << "package_update: \"" << file.string()
        << "\" holds no certificate in PEM form: give the authority's certificate as PEM (openssl x509 "
           "-inform DER -in FILE -out ca.pem makes one from DER)\n";
    return false;
  }
  // The newline keeps the END line of one file from running into the BEGIN line of the next when
  // several authorities are given.
  authorities += *pem + "\n";
  return true;
}

int Check(const std::vector<std::string>& args, Ports ports, std::ostream& out, std::ostream& err) {
  CheckOptions options;
  options.signing_tool = ports.signing_tool;
  std::string package_path;
  // Starts at 1 because args[0] is "--check". An option missing its value fits no branch but the
  // last, as does a second path, and both end in the usage text.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--installed-library") {
      options.installed_library = true;
    } else if (args[i] == "--public-key" && i + 1 < args.size()) {
      const auto key = ReadPublicKey(ports, args[++i], err);
      if (!key) return 1;
      options.public_keys.push_back(*key);
    } else if (args[i] == "--trust-ca" && i + 1 < args.size()) {
      if (!ReadAuthority(ports, args[++i], options.trusted_authorities, err)) return 1;
    } else if (args[i].rfind("--", 0) != 0 && package_path.empty()) {
      package_path = args[i];
    } else {
      err << kUsage;
      return 2;
    }
  }
  if (package_path.empty()) {
    err << kUsage;
    return 2;
  }
  // An authority asks for chain checking, which needs the tool, so the command stops rather than
  // skip what was asked for.
  if (!options.trusted_authorities.empty() && !options.signing_tool) {
    err << "package_update: this package_update cannot run osslsigncode: check without --trust-ca\n";
    return 1;
  }
  std::string error;
  LoadedPackage loaded = LoadPackage(ports, package_path, error);
  // A set `error` ends the command; files that could not be taken in are in `loaded.findings`
  // instead and do not stop the check.
  if (!error.empty()) {
    err << "package_update: " << error << "\n";
    return 1;
  }
  auto findings = loaded.findings;
  const auto report = CheckPackage(loaded.tree, options);
  // A file that could not be taken in (a link, a special file, too large) is
  // named once, for that: the check, which never saw it, would call it missing.
  for (const auto& problem : report.problems) {
    // The search covers the loading findings, not the growing list, so several problems the check
    // finds in one file are all kept.
    const bool named =
        std::any_of(loaded.findings.begin(), loaded.findings.end(),
                    [&problem](const Finding& finding) { return finding.file == problem.file; });
    if (!named) findings.push_back(problem);
  }
  for (const auto& finding : findings) out << finding << "\n";
  for (const auto& note : report.notes) out << note << "\n";
  if (findings.empty()) {
    out << package_path << ": the package is clean (" << loaded.tree.size() << " files)\n";
    return 0;
  }
  out << package_path << ": " << findings.size() << (findings.size() == 1 ? " problem" : " problems") << "\n";
  return 1;
}

// The maker's code-signing files, each named and readable before any
// program is signed; a mistake in their combination is the command line's.
int CheckCodeSigningKey(Ports ports, const CodeSigningKey& key, std::ostream& err) {
  // True when either half is given, so a lone certificate or a lone key is caught below instead of
  // passing as no pair.
  const bool pair = !key.certificate.empty() || !key.private_key.empty();
  if (pair && !key.pkcs12.empty()) {
    err << "package_update: give either --code-sign-cert and --code-sign-key or --code-sign-pkcs12, "
           "not both\n";
    return 2;
  }
  if (pair && (key.certificate.empty() || key.private_key.empty())) {
    err << "package_update: --code-sign-cert and --code-sign-key go together: give the maker's "
           "certificate and its private key\n";
    return 2;
  }
  // A password file or time stamp alone would otherwise be ignored and the package built without
  // code signatures.
  if (!pair && key.pkcs12.empty() && (!key.password_file.empty() || !key.timestamp_url.empty())) {
    err << "package_update: --code-sign-password-file and --code-sign-timestamp need a key: give "
           "--code-sign-cert and --code-sign-key, or --code-sign-pkcs12\n";
    return 2;
  }
  const std::pair<const std::string*, const char*> files[] = {
      {&key.certificate, "code-signing certificate"},
      {&key.private_key, "code-signing key"},
      {&key.pkcs12, "code-signing PKCS#12 file"},
      {&key.password_file, "code-signing password file"}};
  for (const auto& [file, what] : files) {
    // The contents are read just to prove that they can be; the tool gets the path. The timestamp
    // URL is not in the list because it names no file.
    if (!file->empty() && !ports.files.ReadBytes(*file)) {
      err << "package_update: the " << what << " \"" << *file
          << "\" cannot be read: check its path and that you may read it\n";
      return 1;
    }
  }
  return 0;
}

// Signs every Windows program and library the package holds that carries no
// signature yet (one signed by its own maker, such as a bought HID library,
// keeps that signature), then writes the sums of the signed bytes.
bool CodeSign(Ports ports, const CodeSigningKey& key, PackageTree& tree, std::ostream& out,
              std::ostream& err) {
  if (!ports.signing_tool) {
    err << "package_update: this package_update cannot run osslsigncode: build the package without the "
           "code-signing options\n";
    return false;
  }
  // Programs are replaced in the tree one by one; after a failure some may be signed and others
  // not, and Build then stops before writing the package.
  for (auto& [path, file] : tree) {
    // The contents decide, not the file name, so a program without an .exe or .dll ending is
    // signed too.
    if (IdentifyBinary(file.bytes).format != BinaryKind::Format::Pe) continue;
    if (HasCertificateTable(file.bytes)) {
      out << path << ": keeps the code signature it came with\n";
      continue;
    }
    Signed result = SignProgram(*ports.signing_tool, key, path, file.bytes);
    if (!result.error.empty()) {
      err << "package_update: " << result.error << "\n";
      return false;
    }
    file.bytes = std::move(result.bytes);
  }
  // The sums must be taken after the loop: those made before it would not match the signed bytes.
  tree[kManifest] = {ManifestText(tree), false};
  return true;
}

int Build(const std::vector<std::string>& args, Ports ports, const fs::path& default_programs,
          std::ostream& out, std::ostream& err) {
  fs::path description_file, programs = default_programs, output = ".", signing_key;
  CodeSigningKey code_key;
  // Each option points at the field it fills, so one branch of the loop serves all of them, and a
  // repeated option overwrites its earlier value.
  const std::map<std::string, std::string*> code_options = {
      {"--code-sign-cert", &code_key.certificate},
      {"--code-sign-key", &code_key.private_key},
      {"--code-sign-pkcs12", &code_key.pkcs12},
      {"--code-sign-password-file", &code_key.password_file},
      {"--code-sign-timestamp", &code_key.timestamp_url}};
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--programs" || args[i] == "--out" || args[i] == "--sign") && i + 1 < args.size()) {
      fs::path& option = args[i] == "--programs" ? programs : args[i] == "--out" ? output : signing_key;
      option = args[++i];
    } else if (code_options.count(args[i]) && i + 1 < args.size()) {
      *code_options.at(args[i]) = args[i + 1];
      ++i;
    } else if (args[i].rfind("--", 0) != 0 && description_file.empty()) {
      description_file = args[i];
    } else {
      err << kUsage;
      return 2;
    }
  }
  if (description_file.empty()) {
    err << kUsage;
    return 2;
  }
  // Comes before the description is read, so a mistake in the key options is reported first.
  if (const int code = CheckCodeSigningKey(ports, code_key, err); code != 0) return code;
  // The certificate stands for the pair here, as CheckCodeSigningKey has refused one without its
  // key.
  const bool code_sign = !code_key.pkcs12.empty() || !code_key.certificate.empty();
  const auto text = ports.files.ReadBytes(description_file);
  if (!text) {
    err << "package_update: cannot read \"" << description_file.string() << "\"\n";
    return 1;
  }
  const auto parsed = ParseDescription(*text, description_file.string());
  for (const auto& error : parsed.errors) err << error << "\n";
  if (!parsed.description) return 1;

  const Description& d = *parsed.description;
  if (code_sign && !IsWindows(d.target)) {
    err << "package_update: \"" << description_file.string() << "\" is for " << TargetName(d.target)
        << ", whose programs Windows does not run: leave out the code-signing options\n";
    return 1;
  }
  LayOutInput input{d, description_file.string(), description_file.parent_path(), programs};
  // A bare file name has an empty parent path; "." makes it the current folder.
  if (input.description_folder.empty()) input.description_folder = ".";
  LaidOut laid = LayOut(input, ports.files);
  for (const auto& error : laid.errors) err << error << "\n";
  if (!laid.errors.empty()) return 1;
  // Has to come before the package signature, which is made over the manifest that CodeSign
  // rewrites.
  if (code_sign && !CodeSign(ports, code_key, laid.tree, out, err)) return 1;
  if (!signing_key.empty()) {
    const auto private_pem = ports.files.ReadBytes(signing_key);
    if (!private_pem) {
      err << "package_update: cannot read the private key \"" << signing_key.string() << "\"\n";
      return 1;
    }
    // Caught here, and not in RunCommand, so that the message can name the key file.
    try {
      laid.tree[kSignature] = {signature::SignSums(*private_pem, laid.tree.at(kManifest).bytes), false};
    } catch (const std::runtime_error& error) {
      err << "package_update: \"" << signing_key.string() << "\": " << error.what() << "\n";
      return 1;
    }
  }

  const bool windows = IsWindows(d.target);
  const fs::path folder = output / d.name;
  // Appended as text because replacing an extension would cut a dotted name: "box-1.2" has to give
  // "box-1.2.zip".
  const fs::path archive = output / (d.name + (windows ? ".zip" : ".tar.gz"));
  // Both places are tested before either is written, so a clash on the archive does not leave a
  // new folder behind.
  for (const auto& path : {folder, archive}) {
    if (ports.folders.Exists(path)) {
      err << "package_update: \"" << path.string()
          << "\" already exists; remove it or choose another --out\n";
      return 1;
    }
  }
  ports.folders.MakeFolders(output);
  WriteFolder(ports, folder, laid.tree);
  ports.archives.Write(archive, windows ? ArchiveFormat::Zip : ArchiveFormat::TarGz,
                       ArchiveEntries(laid.tree, d.name));
  // The count is the tree's, so it takes in the manifest and, when made, the signature.
  out << "built " << folder.string() << " and " << archive.string() << " (" << laid.tree.size()
      << " files, target " << TargetName(d.target) << (signing_key.empty() ? ", not signed" : ", signed")
      << (code_sign ? ", programs code-signed" : "") << ")\n";
  return 0;
}

}  // namespace

const char* const kUsage =
    "usage: package_update --describe FILE\n"
    "       package_update DESCRIPTION [--programs DIR] [--out DIR] [--sign PRIVATE_KEY]\n"
    "                      [--code-sign-cert CERT --code-sign-key KEY | --code-sign-pkcs12 FILE]\n"
    "                      [--code-sign-password-file FILE] [--code-sign-timestamp URL]\n"
    "       package_update --check [--installed-library] [--public-key FILE]... [--trust-ca FILE]...\n"
    "                      FOLDER_OR_ARCHIVE\n"
    "       package_update --make-key NAME       writes NAME.key (private) and NAME.pub (public)\n";

int RunCommand(const std::vector<std::string>& args, Ports ports, const fs::path& default_programs,
               std::ostream& out, std::ostream& err) {
  // A standard exception from any of the commands becomes a message and code 1 here instead of
  // ending the process.
  try {
    if (args.empty()) {
      err << kUsage;
      return 2;
    }
    if (args[0] == "--describe") return Describe(args, ports, out, err);
    if (args[0] == "--check") return Check(args, ports, out, err);
    if (args[0] == "--make-key") return MakeKey(args, ports, out, err);
    // Gets the arguments whole, as a build has no leading command word; an unknown option also
    // lands here and meets Build's usage branch.
    return Build(args, ports, default_programs, out, err);
  } catch (const std::exception& e) {
    err << "package_update: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace package

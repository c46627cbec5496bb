#include "package_update/command.h"

#include <algorithm>

#include <optional>
#include <stdexcept>

#include "package_update/layout.h"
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
  const fs::path private_file = args[1] + ".key", public_file = args[1] + ".pub";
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
  if (!signature::ReadPublicKeyPem(*pem)) {
    err << "package_update: \"" << file.string() << "\" is no P-256 public key in PEM form\n";
    return std::nullopt;
  }
  return signature::TrustedKey{file.stem().string(), *pem};
}

int Check(const std::vector<std::string>& args, Ports ports, std::ostream& out, std::ostream& err) {
  CheckOptions options;
  std::string package_path;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--installed-library") {
      options.installed_library = true;
    } else if (args[i] == "--public-key" && i + 1 < args.size()) {
      const auto key = ReadPublicKey(ports, args[++i], err);
      if (!key) return 1;
      options.public_keys.push_back(*key);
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
  std::string error;
  LoadedPackage loaded = LoadPackage(ports, package_path, error);
  if (!error.empty()) {
    err << "package_update: " << error << "\n";
    return 1;
  }
  auto findings = loaded.findings;
  const auto report = CheckPackage(loaded.tree, options);
  // A file that could not be taken in (a link, a special file, too large) is
  // named once, for that: the check, which never saw it, would call it missing.
  for (const auto& problem : report.problems) {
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

int Build(const std::vector<std::string>& args, Ports ports, const fs::path& default_programs,
          std::ostream& out, std::ostream& err) {
  fs::path description_file, programs = default_programs, output = ".", signing_key;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if ((args[i] == "--programs" || args[i] == "--out" || args[i] == "--sign") && i + 1 < args.size()) {
      fs::path& option = args[i] == "--programs" ? programs : args[i] == "--out" ? output : signing_key;
      option = args[++i];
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
  const auto text = ports.files.ReadBytes(description_file);
  if (!text) {
    err << "package_update: cannot read \"" << description_file.string() << "\"\n";
    return 1;
  }
  const auto parsed = ParseDescription(*text, description_file.string());
  for (const auto& error : parsed.errors) err << error << "\n";
  if (!parsed.description) return 1;

  const Description& d = *parsed.description;
  LayOutInput input{d, description_file.string(), description_file.parent_path(), programs};
  if (input.description_folder.empty()) input.description_folder = ".";
  LaidOut laid = LayOut(input, ports.files);
  for (const auto& error : laid.errors) err << error << "\n";
  if (!laid.errors.empty()) return 1;
  if (!signing_key.empty()) {
    const auto private_pem = ports.files.ReadBytes(signing_key);
    if (!private_pem) {
      err << "package_update: cannot read the private key \"" << signing_key.string() << "\"\n";
      return 1;
    }
    try {
      laid.tree[kSignature] = {signature::SignSums(*private_pem, laid.tree.at(kManifest).bytes), false};
    } catch (const std::runtime_error& error) {
      err << "package_update: \"" << signing_key.string() << "\": " << error.what() << "\n";
      return 1;
    }
  }

  const bool windows = IsWindows(d.target);
  const fs::path folder = output / d.name;
  const fs::path archive = output / (d.name + (windows ? ".zip" : ".tar.gz"));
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
  out << "built " << folder.string() << " and " << archive.string() << " (" << laid.tree.size()
      << " files, target " << TargetName(d.target) << (signing_key.empty() ? ", not signed" : ", signed")
      << ")\n";
  return 0;
}

}  // namespace

const char* const kUsage =
    "usage: package_update --describe FILE\n"
    "       package_update DESCRIPTION [--programs DIR] [--out DIR] [--sign PRIVATE_KEY]\n"
    "       package_update --check [--installed-library] [--public-key FILE]... FOLDER_OR_ARCHIVE\n"
    "       package_update --make-key NAME       writes NAME.key (private) and NAME.pub (public)\n";

int RunCommand(const std::vector<std::string>& args, Ports ports, const fs::path& default_programs,
               std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) {
      err << kUsage;
      return 2;
    }
    if (args[0] == "--describe") return Describe(args, ports, out, err);
    if (args[0] == "--check") return Check(args, ports, out, err);
    if (args[0] == "--make-key") return MakeKey(args, ports, out, err);
    return Build(args, ports, default_programs, out, err);
  } catch (const std::exception& e) {
    err << "package_update: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace package

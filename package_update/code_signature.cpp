/*
 * Runs osslsigncode through the port to sign or verify a program held in memory, and turns its
 * exit code and printed text into a result. Arguments marked true name staged contents or the
 * result, so the names in `arguments`, `staged` and `result` have to agree. The PE header is also
 * read here directly, which shows whether a program carries a certificate table without running
 * the tool and checks what signing gave back.
 */
#include "package_update/code_signature.h"

#include <cstdint>
#include <optional>

#include "util/text_lines.h"

namespace package {
namespace {

std::optional<std::uint32_t> Little(std::string_view bytes, std::uint64_t at, int size) {
  // Offsets come from the file itself, so `at` may lie past the end; comparing it first keeps the
  // subtraction from wrapping.
  if (at > bytes.size() || bytes.size() - at < static_cast<std::uint64_t>(size)) return std::nullopt;
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

constexpr int kCertificateDirectory = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY

// Signing can take a while with a time-stamping server on a slow line;
// verifying is local and quick.
constexpr std::chrono::seconds kSignLimit{120};
constexpr std::chrono::seconds kVerifyLimit{60};

// The line of the tool's output that says what went wrong: its own words,
// not OpenSSL's error stack or its closing "Failed".
std::string Reason(const ToolOutcome& outcome) {
  if (outcome.ended == ToolOutcome::Ended::NotStarted) return "osslsigncode could not be started";
  if (outcome.ended == ToolOutcome::Ended::TimedOut) return "osslsigncode did not end in time";
  for (const std::string& line : box_update::SplitLines(outcome.output)) {
    if (line.empty() || line == "Failed" || line.find(":error:") != std::string::npos) continue;
    return "osslsigncode: " + line;
  }
  // Reached when the output has no line worth quoting, so the exit code is all there is to tell.
  return "osslsigncode ended with code " + std::to_string(outcome.exit_code);
}

std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t\r");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// "/CN=Maker Ltd/O=Maker" -> "Maker Ltd"; a subject without a CN as it stands.
std::string CommonName(const std::string& subject) {
  const auto at = subject.find("/CN=");
  if (at == std::string::npos) return subject;
  const auto start = at + 4;
  const auto end = subject.find('/', start);
  return subject.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Signer(const std::string& output) {
  // Starting at this heading skips any subject printed before it. An empty result leads
  // ReadVerifyOutcome to Unreadable, unless the digest already differs.
  const auto block = output.find("Signer's certificate:");
  if (block == std::string::npos) return "";
  const auto at = output.find("Subject:", block);
  if (at == std::string::npos) return "";
  const auto end = output.find('\n', at);
  return CommonName(Trimmed(output.substr(at + 8, end == std::string::npos ? end : end - at - 8)));
}

// The chain's complaint, e.g. "unable to get local issuer certificate".
std::string ChainError(const std::string& output) {
  for (const std::string& line : box_update::SplitLines(output)) {
    const std::string text = Trimmed(line);
    if (text.rfind("Error: ", 0) == 0) return "osslsigncode: " + text.substr(7);
  }
  return "";
}

bool HasLine(const std::string& output, const std::string& start, const std::string& holding) {
  for (const std::string& line : box_update::SplitLines(output)) {
    const std::string text = Trimmed(line);
    // `holding` is looked for only behind `start`; an empty one matches at once, leaving just the
    // test of the start.
    if (text.rfind(start, 0) == 0 && text.find(holding, start.size()) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool HasCertificateTable(std::string_view bytes) {
  if (bytes.substr(0, 2) != "MZ") return false;
  const auto header = Little(bytes, 0x3C, 4);
  if (!header || *header > bytes.size() || bytes.substr(*header, 4) != std::string_view("PE\0\0", 4))
    return false;
  // Past the 4-byte PE mark and the 20-byte COFF header; 64 bits keep the sums below from
  // wrapping.
  const std::uint64_t optional = std::uint64_t{*header} + 24;
  const auto magic = Little(bytes, optional, 2);
  // An empty optional differs from both values, so a header cut short ends here too.
  if (magic != 0x10Bu && magic != 0x20Bu) return false;
  const bool plus = magic == 0x20Bu;
  // PE32+ (0x20B) has wider address fields than PE32, which moves the directory count and the
  // entries 16 bytes on.
  const auto directories = Little(bytes, optional + (plus ? 108 : 92), 4);
  if (!directories || *directories <= kCertificateDirectory) return false;
  // Entries are 8 bytes, offset then size: in PE32 the certificate entry is at 96 + 32 = 128 and
  // its size at 132, counted from the optional header.
  const std::uint64_t entry = optional + (plus ? 112 : 96) + 8 * kCertificateDirectory;
  const auto size = Little(bytes, entry + 4, 4);
  return size && *size != 0;
}

Signed SignProgram(SigningToolPort& tool, const CodeSigningKey& key, const std::string& path,
                   const std::string& bytes) {
  ToolRun run;
  run.arguments = {{"sign"}};
  if (!key.pkcs12.empty()) {
    run.arguments.insert(run.arguments.end(), {{"-pkcs12"}, {key.pkcs12}});
  } else {
    run.arguments.insert(run.arguments.end(), {{"-certs"}, {key.certificate}, {"-key"}, {key.private_key}});
  }
  // Only the path of the password file goes on the command line, not the password.
  if (!key.password_file.empty())
    run.arguments.insert(run.arguments.end(), {{"-readpass"}, {key.password_file}});
  if (!key.timestamp_url.empty()) run.arguments.insert(run.arguments.end(), {{"-ts"}, {key.timestamp_url}});
  run.arguments.insert(run.arguments.end(),
                       {{"-h"}, {"sha256"}, {"-in"}, {"program", true}, {"-out"}, {"signed", true}});
  run.staged["program"] = bytes;
  run.result = "signed";
  run.limit = kSignLimit;
  const ToolOutcome outcome = tool.Run(run);
  // A zero exit code is not enough: the result has to be there and carry a certificate table.
  if (outcome.ended == ToolOutcome::Ended::Exited && outcome.exit_code == 0 && outcome.result &&
      HasCertificateTable(*outcome.result)) {
    return {*outcome.result, ""};
  }
  const std::string key_files =
      key.pkcs12.empty() ? "the certificate \"" + key.certificate + "\" and key \"" + key.private_key + "\""
                         : "\"" + key.pkcs12 + "\"";
  return {"", "cannot code-sign " + path + " with " + key_files + " (" + Reason(outcome) +
                  "): check that the files are the maker's certificate and its key, and the password"};
}

CodeSignatureCheck VerifyProgram(SigningToolPort& tool, const std::string& bytes,
                                 const std::string& authorities) {
  ToolRun run;
  run.arguments = {{"verify"}, {"-in"}, {"program", true}, {"-CAfile"}, {"authorities", true}};
  run.staged["program"] = bytes;
  // An empty file, not the system's store, when no authority is given: the
  // chain then fails alike everywhere and only the signature itself counts.
  run.staged["authorities"] = authorities;
  run.limit = kVerifyLimit;
  return ReadVerifyOutcome(tool.Run(run), !authorities.empty());
}

CodeSignatureCheck ReadVerifyOutcome(const ToolOutcome& outcome, bool chain_checked) {
  using Verdict = CodeSignatureCheck::Verdict;
  CodeSignatureCheck check;
  // Without a finished run the output may be partial, so no signer is read from it.
  if (outcome.ended != ToolOutcome::Ended::Exited) {
    check.verdict = Verdict::NoTool;
    check.detail = Reason(outcome);
    return check;
  }
  check.signer = Signer(outcome.output);
  // Tested before the other verdicts, since a changed program can still name its signer.
  if (HasLine(outcome.output, "Calculated message digest", "MISMATCH")) {
    check.verdict = Verdict::Changed;
  } else if (check.signer.empty()) {
    check.verdict = Verdict::Unreadable;
    check.detail = Reason(outcome);
  } else if (!chain_checked) {
    // The exit code is left out of this: with an empty authorities file the chain fails, whatever
    // state the signature is in.
    check.verdict = Verdict::Intact;
  } else if (outcome.exit_code == 0 && HasLine(outcome.output, "Signature verification: ok", "")) {
    check.verdict = Verdict::Trusted;
  } else {
    check.verdict = Verdict::Untrusted;
    // Stays empty when no line starts with "Error: ".
    check.detail = ChainError(outcome.output);
  }
  return check;
}

}  // namespace package

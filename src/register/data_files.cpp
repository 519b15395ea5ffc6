/*
 * The functions that make file text return an empty string, and the readers and loadRegister leave
 * the register exactly as it was passed in. saveRegister and createMissingFiles ignore their path
 * and return nullopt, so a caller gets no text back from either.
 */
#include "register/data_files.h"

// Placeholder until the data files land: nothing is read or written.
namespace pelkora {
std::string checksFileText(const RegisterData &) {
  return {};
}
std::string atmFileText(const RegisterData &) {
  return {};
}
std::string depositFileText(const RegisterData &) {
  return {};
}
std::string configFileText(const RegisterData &) {
  return {};
}
void readChecksFile(std::string_view, RegisterData &) {}
void readAtmFile(std::string_view, RegisterData &) {}
void readDepositFile(std::string_view, RegisterData &) {}
void readConfigFile(std::string_view, RegisterData &) {}
std::optional<std::string> saveRegister(const RegisterData &, const std::filesystem::path &) {
  return std::nullopt;
}
std::optional<std::string> createMissingFiles(const RegisterData &, const std::filesystem::path &) {
  return std::nullopt;
}
void loadRegister(RegisterData &, const std::filesystem::path &) {}
} // namespace pelkora

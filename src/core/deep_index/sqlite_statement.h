#pragma once
// A prepared SQLite statement that finalizes itself, for the deep index's
// own files: bind, step through rows, read columns.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace dk {

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &s_, nullptr);
  }
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return rc_ == SQLITE_OK; }
  bool prepared() const { return s_ != nullptr; }
  Statement& bind(int i, int64_t v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    if (rc_ == SQLITE_OK)
      rc_ = sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // The same without a copy: `v` must stay as it is until the statement has run.
  Statement& bindUncopied(int i, const std::string& v) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& bind(int i, const void* bytes, size_t n) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_blob(s_, i, bytes, static_cast<int>(n), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& bindNull(int i) {
    if (rc_ == SQLITE_OK) rc_ = sqlite3_bind_null(s_, i);
    return *this;
  }
  // Runs one step: true while a row is there; rc() says how it ended.
  bool row() {
    if (rc_ != SQLITE_OK && rc_ != SQLITE_ROW) return false;
    rc_ = sqlite3_step(s_);
    return rc_ == SQLITE_ROW;
  }
  // Runs a statement that returns no row, then makes it ready to run again.
  bool run() {
    row();
    const bool done = rc_ == SQLITE_DONE;
    if (s_ == nullptr) return false;  // never prepared: rc() says why
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    if (done) rc_ = SQLITE_OK;
    return done;
  }
  bool done() const { return rc_ == SQLITE_DONE; }
  // Makes a statement whose rows were read ready to run again.
  void reset() {
    if (s_ == nullptr) return;  // never prepared: it stays failed
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    rc_ = SQLITE_OK;
  }
  int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  bool null(int col) const { return sqlite3_column_type(s_, col) == SQLITE_NULL; }
  std::string text(int col) const {
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, col))) : std::string();
  }
  // The column's bytes as a blob; false (and `out` untouched) unless it holds exactly out.size() bytes.
  template <size_t N>
  bool blob(int col, std::array<uint8_t, N>& out) const {
    if (sqlite3_column_type(s_, col) != SQLITE_BLOB || sqlite3_column_bytes(s_, col) != static_cast<int>(N))
      return false;
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(s_, col));
    std::copy(b, b + N, out.begin());
    return true;
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  int rc_ = SQLITE_OK;
};

}  // namespace dk

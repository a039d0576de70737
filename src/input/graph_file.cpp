// Reading graph files: a byte cursor (over memory or over an open file), the list reader
// built on it, and the loader that opens, reads, checks and builds the graph.
#include "input/graph_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "input/graph_number.h"
#include "input/graph_rules.h"
#include "input/input_file.h"

namespace termplace {

namespace {

constexpr int kEnd = -1;  // what a cursor shows at the end of the file or on a SUB byte
constexpr int kLF = 10;
constexpr int kCR = 13;
constexpr int kSUB = 26;                // ends the file: nothing after it is read
constexpr std::size_t kNumberRun = 32;  // longest run of bytes taken as one number

// Where a byte stands, for messages: lines are counted by LF bytes, columns from 1.
struct Position {
  std::size_t line = 1;
  std::size_t column = 1;

  void Pass(int byte) {
    if (byte == kLF) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
};

// A cursor over bytes held in memory.
class MemoryCursor {
 public:
  explicit MemoryCursor(std::string_view bytes) : bytes_(bytes) {}

  int Peek() const {
    if (next_ >= bytes_.size()) return kEnd;
    const int byte = static_cast<unsigned char>(bytes_[next_]);
    return byte == kSUB ? kEnd : byte;
  }
  void Advance() {
    where_.Pass(Peek());
    ++next_;
  }
  const Position& Where() const { return where_; }

 private:
  std::string_view bytes_;
  std::size_t next_ = 0;
  Position where_;
};

// A cursor over an open file, read in blocks: memory stays the size of one block however
// long the file is, and nothing after the last byte the reader looks at is read.
class FileCursor {
 public:
  explicit FileCursor(InputFile& file) : file_(file), block_(64 * 1024) {}

  int Peek() {
    if (next_ == filled_ && !Refill()) return kEnd;
    const int byte = static_cast<unsigned char>(block_[next_]);
    return byte == kSUB ? kEnd : byte;
  }
  void Advance() {
    where_.Pass(Peek());
    ++next_;
  }
  const Position& Where() const { return where_; }

  /// Why a read failed (an error, a silent pipe, too many bytes); empty when none did.
  const std::string& ReadError() const { return read_error_; }

 private:
  bool Refill() {
    if (at_end_) return false;
    next_ = 0;
    if (!file_.Read(block_.data(), block_.size(), &filled_, &read_error_)) filled_ = 0;
    if (filled_ == 0) {
      at_end_ = true;
      return false;
    }
    return true;
  }

  InputFile& file_;
  std::vector<char> block_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
  std::string read_error_;
  Position where_;
};

// A number's text as it can be shown in a message: bytes outside printable ASCII as \xNN.
std::string Printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 32 && byte < 127) {
      shown.push_back(c);
    } else {
      shown += "\\x";
      shown.push_back(kHex[byte >> 4]);
      shown.push_back(kHex[byte & 15]);
    }
  }
  return shown;
}

// Reads the KAO and FO lists through a cursor by the reading rules of the format.
template <class Cursor>
class ListReader {
 public:
  explicit ListReader(Cursor& cursor) : cursor_(cursor) {}

  bool Read(GraphFileContents* contents, std::string* err) {
    contents->KAO.clear();
    contents->FO.clear();
    contents->minusSign.clear();
    minusSign_ = &contents->minusSign;
    std::string error;
    if (ReadList(contents->KAO, "KAO", 1, &error)) {
      SkipToNextLine();
      if (ReadList(contents->FO, "FO", 2, &error)) return true;
    }
    contents->KAO.clear();
    contents->FO.clear();
    if (err) *err = std::move(error);
    return false;
  }

 private:
  // A list ends at the end of the file, a SUB byte or a CR; the cursor does not move.
  bool EndOfLine() {
    const int byte = cursor_.Peek();
    return byte == kEnd || byte == kCR;
  }

  void SkipToNextLine() {
    for (int byte = cursor_.Peek(); byte != kEnd; byte = cursor_.Peek()) {
      cursor_.Advance();
      if (byte == kLF) return;
    }
  }

  // Reads one list; the array gains its entry before the number is read, so a list whose
  // end-of-line test fails always grows, even by the 0 read at the end of the file. False with
  // the reason in *err.
  bool ReadList(massiv& list, const char* name, int line, std::string* err) {
    while (!EndOfLine()) {
      if (list.size() == kGraphListLimit) {
        *err = TooLong(name, line);
        return false;
      }
      list.push_back(0);
      if (!ReadNumber(list.back(), name, list.size() - 1, err)) return false;
    }
    return true;
  }

  // Reads one number into `entry` (0 at the end of the file); false with the reason in *err.
  bool ReadNumber(std::uint16_t& entry, const char* name, std::size_t index, std::string* err) {
    for (int byte = cursor_.Peek(); byte != kEnd && byte <= 32; byte = cursor_.Peek()) {
      cursor_.Advance();
    }
    if (cursor_.Peek() == kEnd) {
      entry = 0;
      return true;
    }
    const Position start = cursor_.Where();
    std::string text;
    for (int byte = cursor_.Peek(); byte != kEnd && byte > 32 && text.size() < kNumberRun;
         byte = cursor_.Peek()) {
      text.push_back(static_cast<char>(byte));
      cursor_.Advance();
    }
    const std::optional<std::uint16_t> value = ParseGraphFileNumber(text);
    if (value) {
      entry = *value;
      if (text.find('-') != std::string::npos && minusSign_ != nullptr && minusSign_->empty()) {
        *minusSign_ = "'" + Printable(text) + "' (line " + std::to_string(start.line) +
                      ", column " + std::to_string(start.column) + ") was read as " + name + "[" +
                      std::to_string(index) + "] = " + std::to_string(entry);
      }
      return true;
    }
    std::string error = "'" + Printable(text) + "' is not a valid integer (line " +
                        std::to_string(start.line) + ", column " + std::to_string(start.column) +
                        ", read as " + name + "[" + std::to_string(index) + "]).";
    if (start.line == 1 && start.column == 1 && text.starts_with("\xEF\xBB\xBF")) {
      error += " The file begins with a byte order mark; save it as plain text without one.";
    }
    *err = std::move(error);
    return false;
  }

  std::string TooLong(const char* name, int line) {
    return std::string("The ") + name + " list (line " + std::to_string(line) +
           ") holds more than " + std::to_string(kGraphListLimit) +
           " numbers; a graph file allows at most " + std::to_string(kGraphListLimit) +
           " entries per list. If its lines end with a blank or are broken by LF alone, a line "
           "runs on into the lines after it.";
  }

  Cursor& cursor_;
  std::string* minusSign_ = nullptr;  // where the first number with a minus sign is described
};

// The graph of lists read (or the reason they were not): "cannot be read: ..." or "is refused:
// ..." in *err, for the caller to put after the file's name.
bool BuildGraph(bool read, std::string reason, GraphFileContents& contents, double VertProb,
                Graph* out, std::string* err) {
  const auto fail = [err](std::string message) {
    if (err) *err = std::move(message);
    return false;
  };
  if (!read) return fail("cannot be read: " + reason);
  if (!CheckGraphRules(contents.KAO, contents.FO, &reason)) {
    if (!contents.minusSign.empty()) {
      // A negative number is the likelier slip than the ones guessed from the arrays' shape.
      if (const std::size_t cause = reason.find(" Likely cause:"); cause != std::string::npos)
        reason.erase(cause);
      reason += " The file holds a minus sign: " + contents.minusSign +
                ". Offsets and vertex numbers are never negative; a negative number is stored "
                "as 65536 minus its magnitude.";
    }
    return fail("is refused: " + reason);
  }
  out->PArray.assign(contents.KAO.size() - 1, VertProb);
  out->KAO = std::move(contents.KAO);
  out->FO = std::move(contents.FO);
  return true;
}

}  // namespace

bool ReadGraphBytes(std::string_view bytes, GraphFileContents* out, std::string* err) {
  MemoryCursor cursor(bytes);
  return ListReader<MemoryCursor>(cursor).Read(out, err);
}

bool LoadGraphFile(const std::string& path, double VertProb, Graph* out, std::string* err) {
  return LoadGraphFile(path, VertProb, InputBounds{kGraphFileByteLimit}, out, err);
}

bool LoadGraphFile(const std::string& path, double VertProb, InputBounds bounds, Graph* out,
                   std::string* err) {
  InputFile file;
  std::string reason;
  if (!file.Open(path, "the graph file", bounds, &reason)) {
    if (err) *err = std::move(reason);
    return false;
  }
  FileCursor cursor(file);
  GraphFileContents contents;
  const bool read = ListReader<FileCursor>(cursor).Read(&contents, &reason);
  if (!cursor.ReadError().empty()) {
    if (err) *err = cursor.ReadError();
    return false;
  }
  if (!BuildGraph(read, reason, contents, VertProb, out, &reason)) {
    if (err) *err = "The graph file \"" + path + "\" " + reason;
    return false;
  }
  return true;
}

bool LoadGraphBytes(std::string_view bytes, double VertProb, Graph* out, std::string* err) {
  MemoryCursor cursor(bytes);
  GraphFileContents contents;
  std::string reason;
  const bool read = ListReader<MemoryCursor>(cursor).Read(&contents, &reason);
  return BuildGraph(read, reason, contents, VertProb, out, err);
}

}  // namespace termplace

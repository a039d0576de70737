// What the MPI units of the command line share: message tags, bytes on the wire, and the
// dealer's wait for requests. Included only by the units built with MPI.
#pragma once

#include <mpi.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace termplace {

/// Message tags of the dealing protocols. A worker asks with kRequest and is answered with
// kRange (exhaustive) or kTask (tasks); it reports with kResult and ends with kDone.
constexpr int kRequestTag = 1;
constexpr int kRangeTag = 2;
constexpr int kTaskTag = 3;
constexpr int kResultTag = 4;
constexpr int kDoneTag = 5;
/// A process's best at the end of a dealt exhaustive run, to process 0 (ExhaustiveSpread::Fold):
/// a tag of its own, so that process 0's dealer loop, still serving slower processes, leaves it.
constexpr int kFoldTag = 6;

/// How long the dealer sleeps when no message waits: from the shortest nap, doubled while none
/// comes, up to the longest; a message brings it back to the shortest. Short beside any range or
/// task that is worth dealing, and rare enough that the dealer takes no core from the workers
/// on its own process (a fixed 100 us nap cost 8% of a core in system time).
constexpr std::chrono::microseconds kShortestNap{20};
constexpr std::chrono::microseconds kLongestNap{1000};

/// Values packed into bytes and read back in the same order (every process runs the same
/// program, so the layouts agree).
class Bytes {
 public:
  /// Appends a plain value's bytes.
  template <class T>
  void Put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const char* p = reinterpret_cast<const char*>(&value);
    data_.insert(data_.end(), p, p + sizeof(T));
  }
  /// Appends a text with its length.
  void PutText(const std::string& text) {
    Put<std::uint64_t>(text.size());
    data_.insert(data_.end(), text.begin(), text.end());
  }
  /// Reads the next plain value (a zero value past the end).
  template <class T>
  T Get() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (read_ + sizeof(T) <= data_.size()) std::memcpy(&value, data_.data() + read_, sizeof(T));
    read_ += sizeof(T);
    return value;
  }
  /// Reads the next text (empty past the end).
  std::string GetText() {
    const std::uint64_t length = Get<std::uint64_t>();
    if (read_ > data_.size() || length > data_.size() - read_) return {};
    std::string text(data_.data() + read_, length);
    read_ += length;
    return text;
  }
  /// The bytes, to send or to receive into.
  std::vector<char>& data() { return data_; }

 private:
  std::vector<char> data_;
  std::size_t read_ = 0;
};

/// Receives the message `status` announced (its source and tag) into bytes.
Bytes ReceiveBytes(const MPI_Status& status);

/// Sends `bytes` to process `to` with `tag`.
void SendBytes(Bytes& bytes, int to, int tag);

/// Sends `text` from process `root` to every process (collective).
void BroadcastText(std::string* text, int root);

/// Sends `bytes` from process 0 to every process (collective).
void BroadcastBytes(Bytes& bytes);

/// Waits for the next message to process 0 from any process, into *status, calling `idle`
/// between looks. Polling with naps rather than a blocking receive, which Open MPI spins in,
/// leaves the core to process 0's own workers.
/// With `tags`, only messages of those tags are looked for.
void AwaitMessage(MPI_Status* status, const std::function<void()>& idle,
                  const std::vector<int>& tags = {});

/// Process 0's one loop of every dealt run (ranges of layouts, tasks): waits for messages from
/// the other processes (AwaitMessage, calling `idle` between looks), lets `ask` receive and
/// answer each kRequestTag message, and `other` receive each kResultTag and kDoneTag one; `other`
/// returns true when the message said its sender is done. Ends when all `size` - 1 others are done.
void ServeTeam(int size, const std::function<void()>& idle,
               const std::function<void(const MPI_Status&)>& ask,
               const std::function<bool(const MPI_Status&)>& other);

}  // namespace termplace

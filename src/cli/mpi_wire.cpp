/*
 * Moves byte buffers and texts between ranks and runs the loop with which process 0 serves the
 * others. ServeTeam waits in AwaitMessage, which only probes, so the handler it then calls must
 * receive the message itself.
 */
#include "cli/mpi_wire.h"

#include <algorithm>
#include <thread>

namespace termplace {

Bytes ReceiveBytes(const MPI_Status& status) {
  int size = 0;
  // The probed status gives the size, so the buffer fits before the receive, which names the same
  // source and tag.
  MPI_Get_count(&status, MPI_BYTE, &size);
  Bytes bytes;
  bytes.data().resize(static_cast<std::size_t>(size));
  MPI_Recv(bytes.data().data(), size, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
           MPI_STATUS_IGNORE);
  return bytes;
}

void SendBytes(Bytes& bytes, int to, int tag) {
  MPI_Send(bytes.data().data(), static_cast<int>(bytes.data().size()), MPI_BYTE, to, tag,
           MPI_COMM_WORLD);
}

void AwaitMessage(MPI_Status* status, const std::function<void()>& idle,
                  const std::vector<int>& tags) {
  std::chrono::microseconds nap = kShortestNap;
  while (true) {
    int flag = 0;
    if (tags.empty()) {
      MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &flag, status);
    }
    // Tags are tried in the order given, so a waiting request is answered before a result is taken
    // in.
    for (int tag : tags) {
      MPI_Iprobe(MPI_ANY_SOURCE, tag, MPI_COMM_WORLD, &flag, status);
      if (flag) break;
    }
    if (flag) return;
    if (idle) idle();
    std::this_thread::sleep_for(nap);
    // Naps run 20, 40, 80, 160, 320, 640, then 1000 microseconds, where the cap replaces 1280.
    nap = std::min(nap * 2, kLongestNap);
  }
}

void ServeTeam(int size, const std::function<void()>& idle,
               const std::function<void(const MPI_Status&)>& ask,
               const std::function<bool(const MPI_Status&)>& other) {
  // Process 0 counts as finished from the start, so a team of one returns at once.
  int finished = 1;
  while (finished < size) {
    MPI_Status status;
    AwaitMessage(&status, idle, {kRequestTag, kResultTag, kDoneTag});
    if (status.MPI_TAG == kRequestTag) {
      ask(status);
    } else if (other(status)) {
      ++finished;
    }
  }
}

void BroadcastText(std::string* text, int root) {
  // Off the root this value is overwritten; the length travels first so each receiver can size its
  // text.
  std::uint64_t length = text->size();
  MPI_Bcast(&length, 1, MPI_UINT64_T, root, MPI_COMM_WORLD);
  text->resize(length);
  MPI_Bcast(text->data(), static_cast<int>(length), MPI_CHAR, root, MPI_COMM_WORLD);
}

void BroadcastBytes(Bytes& bytes) {
  std::uint64_t length = bytes.data().size();
  MPI_Bcast(&length, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
  bytes.data().resize(length);
  MPI_Bcast(bytes.data().data(), static_cast<int>(length), MPI_BYTE, 0, MPI_COMM_WORLD);
}

}  // namespace termplace

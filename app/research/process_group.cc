/*
 * Picks between a group of one and an MPI job by looking for a launcher's rank in the environment,
 * then moves byte strings between the ranks. The base class is the lone process: it receives
 * nothing, leaves a broadcast text as it is and refuses to send. The MPI subclass starts the
 * runtime in its constructor and ends it in its destructor, so the object must outlive every
 * exchange.
 */
#include "app/research/process_group.h"

#include <mpi.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace brindlemoxie::app {
namespace {

// Set by OpenMPI's mpirun, by PMIx launchers (srun --mpi=pmix) and by PMI-2 ones.
constexpr const char* kRankVariables[] = {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"};

constexpr int kTag = 1;

// MPI counts are ints, so a longer text has to fail here, not wrap to a wrong or negative count.
int ToInt(std::size_t size) {
  if (size > static_cast<std::size_t>(INT_MAX)) {
    throw std::length_error("a message of more than 2 GiB between processes");
  }
  return static_cast<int>(size);
}

class MpiGroup : public ProcessGroup {
 public:
  MpiGroup() {
    int provided = 0;
    // Only the joining thread calls MPI; the worker threads never do.
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
  }
  ~MpiGroup() override { MPI_Finalize(); }

  void Send(int to, std::string_view bytes) override {
    MPI_Send(bytes.data(), ToInt(bytes.size()), MPI_BYTE, to, kTag, MPI_COMM_WORLD);
  }

  bool TryReceive(int* from, std::string* bytes) override {
    int arrived = 0;
    MPI_Status status;
    // The probe gives sender and length without taking the message. Receiving from that same
    // sender and tag then gets the probed message, as MPI keeps one sender's messages in order.
    MPI_Iprobe(MPI_ANY_SOURCE, kTag, MPI_COMM_WORLD, &arrived, &status);
    if (!arrived) return false;
    int count = 0;
    MPI_Get_count(&status, MPI_BYTE, &count);
    bytes->resize(static_cast<std::size_t>(count));
    MPI_Recv(bytes->data(), count, MPI_BYTE, status.MPI_SOURCE, kTag, MPI_COMM_WORLD,
             MPI_STATUS_IGNORE);
    *from = status.MPI_SOURCE;
    return true;
  }

  void Broadcast(std::string* bytes) override {
    unsigned long long size = bytes->size();
    // The length travels first, because the other ranks must size their buffers before the bytes
    // come.
    MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, 0, MPI_COMM_WORLD);
    bytes->resize(static_cast<std::size_t>(size));
    MPI_Bcast(bytes->data(), ToInt(bytes->size()), MPI_BYTE, 0, MPI_COMM_WORLD);
  }
};

const char* LauncherRankText() {
  for (const char* name : kRankVariables) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as no launcher.
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<ProcessGroup> ProcessGroup::Join() {
  if (LauncherRankText() == nullptr) return std::make_unique<ProcessGroup>();
  return std::make_unique<MpiGroup>();
}

int ProcessGroup::LaunchedRank() {
  const char* text = LauncherRankText();
  return text == nullptr ? 0 : std::atoi(text);
}

void ProcessGroup::Send(int, std::string_view) {
  throw std::logic_error("a process alone has nobody to send to");
}

bool ProcessGroup::TryReceive(int*, std::string*) { return false; }

void ProcessGroup::Broadcast(std::string*) {}

}  // namespace brindlemoxie::app

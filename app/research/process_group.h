// The processes that share one piece of work: this process alone, or every rank of the MPI job
// that a launcher (mpirun, srun) started it in. The only door to MPI; nothing else in the
// program includes its headers.
//
// MPI is started only when the environment shows a launcher, so that a plain run neither
// depends on the MPI runtime nor pays for it. Only the thread that joined calls the members.
#ifndef BRINDLEMOXIE_APP_RESEARCH_PROCESS_GROUP_H_
#define BRINDLEMOXIE_APP_RESEARCH_PROCESS_GROUP_H_

#include <memory>
#include <string>
#include <string_view>

namespace brindlemoxie::app {

class ProcessGroup {
 public:
  // This process alone.
  ProcessGroup() = default;
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;
  virtual ~ProcessGroup() = default;

  // Joins the job a launcher started this process in, or stands alone when none did. At most
  // one joined group may live in a process at a time; MPI ends with it.
  static std::unique_ptr<ProcessGroup> Join();

  // This process's rank as the launcher's environment gives it, before and without joining;
  // 0 when no launcher started it.
  static int LaunchedRank();

  int rank() const { return rank_; }
  int size() const { return size_; }
  bool first() const { return rank_ == 0; }

  // Sends `bytes` to process `to`; returns once the bytes may be reused.
  virtual void Send(int to, std::string_view bytes);
  // Takes a message that has arrived, if any, without waiting; says who sent it.
  virtual bool TryReceive(int* from, std::string* bytes);
  // Gives every process the first process's `bytes`; every process must call it.
  virtual void Broadcast(std::string* bytes);

 protected:
  int rank_ = 0;
  int size_ = 1;
};

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_RESEARCH_PROCESS_GROUP_H_

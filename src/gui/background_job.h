// SPDX-License-Identifier: GPL-3.0-or-later
// One job of a dialog on a worker thread (an export, an import): its
// progress shown in the dialog's bar, a cancel asked from the window's
// thread and seen by the job at its next frame, and its end handed back to
// the window's thread. Waiting for it (a test, the dialog going away) joins
// the thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

class QProgressBar;
class QString;
class QWidget;

namespace kestrin::gui {

class BackgroundJob : public QObject {
  Q_OBJECT
 public:
  // Told after each step: `done` of `total`; false asks the work to stop.
  using Progress = std::function<bool(int done, int total)>;
  // The work: runs on the worker thread and returns what to do on the
  // window's thread once it has ended.
  using Work = std::function<std::function<void()>(const Progress& progress)>;

  // `bar` shows the progress; both must outlive the job.
  BackgroundJob(QObject* owner, QProgressBar* bar);
  ~BackgroundJob() override;

  // Starts the work (after the last job's thread is joined).
  void Start(Work work);
  // From the start until its end has been handed back.
  bool Running() const { return running_; }
  // Whether a cancel was asked: for the work between its steps (reading a
  // sound before the first).
  bool Cancelled() const { return cancel_; }
  // Asks the running work to stop at its next step; false when none runs.
  bool CancelIfRunning() {
    if (running_) cancel_ = true;
    return running_;
  }
  // Waits for the work and hands its end back now.
  void Wait();
  // Cancels and waits; the end is never handed back (the dialog goes away).
  void Stop();

 private:
  QProgressBar* bar_;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
};

// A job's failure in a box over `dialog` titled as it is, or through
// `seam` where a test set one.
void ShowFailure(QWidget* dialog, const std::function<void(const QString&)>& seam,
                 const QString& message);

}  // namespace kestrin::gui

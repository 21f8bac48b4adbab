// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/background_job.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProgressBar>

namespace kestrin::gui {

BackgroundJob::BackgroundJob(QObject* owner, QProgressBar* bar) : QObject(owner), bar_(bar) {}

BackgroundJob::~BackgroundJob() { Stop(); }

void BackgroundJob::Stop() {
  cancel_ = true;
  running_ = false;
  if (worker_.joinable()) worker_.join();
}

void BackgroundJob::Start(Work work) {
  if (worker_.joinable()) worker_.join();
  cancel_ = false;
  running_ = true;
  bar_->setValue(0);
  // The worker thread runs the work with a progress callback that queues each bar update onto the
  // job's own thread and answers false once cancel_ is set; the end the work returns is queued to
  // the job's thread in the same way.
  worker_ = std::thread([this, work = std::move(work)] {
    const std::function<void()> end = work([this](int done, int total) {
      QMetaObject::invokeMethod(this, [this, done, total] {
        bar_->setRange(0, total);
        bar_->setValue(done);
      });
      return !cancel_;
    });
    QMetaObject::invokeMethod(this, [this, end] {
      // Stop clears running_ before it joins, so the end queued by a stopped job is dropped here
      // and never runs.
      if (!running_) return;
      running_ = false;
      if (worker_.joinable()) worker_.join();
      end();
    });
  });
}

void BackgroundJob::Wait() {
  if (worker_.joinable()) worker_.join();
  // Runs the end that the joined worker has already queued now, not at the event loop's next turn.
  QCoreApplication::sendPostedEvents(this);
}

void ShowFailure(QWidget* dialog, const std::function<void(const QString&)>& seam,
                 const QString& message) {
  if (seam) {
    seam(message);
  } else {
    QMessageBox::critical(dialog, dialog->windowTitle(), message);
  }
}

}  // namespace kestrin::gui

// Helpers of the Qt widget tests: turning the event loop until something
// holds, and acting on a modal box once it is open.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "tests/support/qt_tests.h"

namespace ui::qt::testing {

// Runs the event loop until `done` holds; false after `timeout`.
inline bool SpinUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  return test_support::RunQtUntil(done, timeout);
}

// Runs `act` on the modal widget as soon as one is open (polled from the
// event loop, so it also fires inside the modal loop itself). Gives up
// after `timeout`; `Fired()` tells whether it acted.
class WhenModal {
 public:
  explicit WhenModal(std::function<void(QWidget*)> act,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10))
      : act_(std::move(act)), timeout_(timeout) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        timer_.stop();
        fired_ = true;
        act_(modal);
      } else if (clock_.elapsed() > timeout_.count()) {
        timer_.stop();
      }
    });
    timer_.start(5);
  }
  bool Fired() const { return fired_; }

 private:
  std::function<void(QWidget*)> act_;
  std::chrono::milliseconds timeout_;
  QElapsedTimer clock_;
  QTimer timer_;
  bool fired_ = false;
};

}  // namespace ui::qt::testing

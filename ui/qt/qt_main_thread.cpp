// Each announcement is one posted event; the event serves one item of the
// queue, which announces the next one itself before that item runs.
#include "ui/qt/qt_main_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <utility>

namespace ui::qt {

namespace {

QEvent::Type ServeEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class Announcer : public QObject {
 public:
  cport::HandoverQueue* queue = nullptr;

  bool event(QEvent* event) override {
    if (event->type() != ServeEventType()) return QObject::event(event);
    if (queue != nullptr) queue->ServeNext();  // guards what it runs
    return true;
  }
};

}  // namespace

QtWaker::QtWaker() : announcer_(std::make_unique<Announcer>()) {}

QtWaker::~QtWaker() = default;

void QtWaker::Announce() {
  QCoreApplication::postEvent(announcer_.get(), new QEvent(ServeEventType()));
}

void QtWaker::Serve(cport::HandoverQueue& queue) {
  static_cast<Announcer&>(*announcer_).queue = &queue;
}

QtMainThread::QtMainThread(std::function<void(std::exception_ptr)> display)
    : cport::HandoverQueue(static_cast<QtWaker&>(*this), std::move(display)) {
  QtWaker::Serve(*this);
}

}  // namespace ui::qt

// Kestrin: starts the one window in the current directory, which holds the
// frame files and the settings file, and runs the event loop.
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>

#include "app/form.h"
#include "gui/main_window.h"
#include "platform/errors.h"

namespace {

// The interface face: a proportional Japanese gothic, so that Japanese
// captions show real characters; any installed CJK face will do otherwise.
QFont InterfaceFont() {
  const QStringList families = QFontDatabase::families();
  QString chosen;
  for (const QString& wanted : {QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック"),
                                QStringLiteral("IPAGothic"), QStringLiteral("Noto Sans CJK JP"),
                                QStringLiteral("VL PGothic"), QStringLiteral("Droid Sans Fallback")}) {
    if (families.contains(wanted)) {
      chosen = wanted;
      break;
    }
  }
  QFont font = chosen.isEmpty() ? QApplication::font() : QFont(chosen);
  font.setPixelSize(13);
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(InterfaceFont());
  const QString title = QString::fromStdString(kestrin::ProgramTitle(argc > 0 ? argv[0] : "kestrin"));
  QWidget* box_parent = nullptr;
  kestrin::TForm1 form(".", [&box_parent, &title](const std::string& message) {
    QMessageBox box(QMessageBox::Critical, title, QString::fromStdString(message), QMessageBox::Ok,
                    box_parent);
    box.exec();
  });
  const QColor face = QApplication::palette().color(QPalette::Button);
  form.page_colour = kestrin::RgbWord(face.red(), face.green(), face.blue());
  kestrin::gui::MainWindow window(form);
  box_parent = &window;
  // Start-up runs while the window is built, before it is first shown.
  form.Run([&form] { form.FormCreate(); });
  window.Refresh();
  window.show();
  return QApplication::exec();
}

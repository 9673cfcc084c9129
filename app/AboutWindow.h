// The about window: product name, version, web site, copyright, thanks, and
// two buttons that open "LICENSES.txt" and "EULA.txt" from the resources
// directory in the desktop's viewer (QDesktopServices::openUrl). It has a
// fixed size and never ends the application when it closes.
#pragma once

#include "Platform.h"

#include <QDialog>

namespace Ui {
class AboutWindow;
}

class AboutWindow : public QDialog {
    Q_OBJECT
  public:
    explicit AboutWindow(QWidget* parent = nullptr,
                         const QString& resourcesDir = Platform::resourcesDir());
    ~AboutWindow() override;

    // Shows the window restored and in front.
    void showWindow();

  private:
    Ui::AboutWindow* ui;
};

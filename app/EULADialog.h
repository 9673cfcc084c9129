// The end-user agreement dialog: the text of "EULA.txt" from the resources
// directory, a quit button that ends the event loop and an accept button.
//
// Pressing "I Accept" emits `accept` once and then hides the dialog. The
// signal takes the place of QDialog's own accept handling, so the agreement
// step can wait for it. Closing the dialog any other way hides it silently.
// Without a readable "EULA.txt" the dialog says the installation is corrupt
// and accepting is impossible.
#pragma once

#include "Platform.h"

#include <QDialog>

namespace Ui {
class EULADialog;
}

class EULADialog : public QDialog {
    Q_OBJECT
  public:
    explicit EULADialog(QWidget* parent = nullptr,
                        const QString& resourcesDir = Platform::resourcesDir());
    ~EULADialog() override;

  signals:
    void accept() override;

  private:
    Ui::EULADialog* ui;
};

#pragma once
// The desktop presentation: the main form as a Qt window, the error boxes as
// message boxes. It owns the QApplication, so it is created before any form.
#include <memory>
#include <string>

#include "ui/presentation.h"

class QApplication;

namespace ui {

class QtFormWindow;

class QtPresentation : public Presentation {
public:
    explicit QtPresentation(const char* argv0);
    ~QtPresentation() override;

    void ShowForm(Form& form) override;
    void FormChanged(Form& form, Control* control) override;
    void RunLoop() override;
    void Quit() override;
    void JobEnded() override {}
    void ShowError(const std::string& title, const std::string& message) override;
    void ShowStartupError(const std::string& text) override;
    void ForgetForms() override;

    // The main form's window while it is shown, else null.
    QtFormWindow* MainWindow() const { return window_.get(); }

private:
    std::string argv0_;
    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<QtFormWindow> window_;
};

}  // namespace ui

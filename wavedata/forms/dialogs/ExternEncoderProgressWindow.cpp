/*
 * Shows the run of an external encoder through a set of callbacks: a progress form that can
 * cancel, and a window for the encoder's text. The callbacks capture this object, so it must
 * outlive the receiver it hands out.
 */
#include "wavedata/forms/dialogs/ExternEncoderProgressWindow.h"

#include "foundation/forms/ui/KlsProcessMessages.h"
#include "foundation/forms/ui/KlsProgressBar.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>

TExternEncoderProgressWindow::TExternEncoderProgressWindow() = default;

TExternEncoderProgressWindow::~TExternEncoderProgressWindow() = default;

TExternEncoderProgress TExternEncoderProgressWindow::Receiver()
{
    TExternEncoderProgress receiver;
    receiver.OnShow = [this](const QString &Caption) {
        FForm = std::make_unique<TProgressBarForm>();
        FForm->SetCaption(Caption);
        FForm->show();
    };
    receiver.OnWait = [this] {
        // Lets the windows repaint and the Cancel button work.
        ProcessMessagesAndSleep(0);
        // Without a form nothing can be canceled, so the answer is false.
        return FForm && FForm->Canceled();
    };
    receiver.OnOutput = [this](const QByteArray &Text) {
        // Created with the first output, so a silent encoder opens no text window.
        if (!FOutput) {
            FOutput = std::make_unique<QPlainTextEdit>();
            FOutput->setObjectName(QStringLiteral("EncoderOutput"));
            FOutput->setWindowTitle(QStringLiteral("MP3 encoder"));
            FOutput->setReadOnly(true);
            FOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            FOutput->resize(640, 300);
            FOutput->show();
        }
        // The encoder redraws its progress line with carriage returns.
        QString text = QString::fromLocal8Bit(Text);
        // The pairs are replaced first; otherwise each "\r\n" would become two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // The user may have moved the cursor, and text is inserted where it stands.
        FOutput->moveCursor(QTextCursor::End);
        FOutput->insertPlainText(text);
        FOutput->verticalScrollBar()->setValue(FOutput->verticalScrollBar()->maximum());
    };
    receiver.OnDone = [this] {
        FForm.reset();
        FOutput.reset();
    };
    return receiver;
}

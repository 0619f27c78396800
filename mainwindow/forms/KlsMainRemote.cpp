// The remote commands that act on windows: EDIT in the active editor, SHOW
// and HIDE of the main window, CLOSE, and EFFECT on the real-time rack. The
// session's dispatcher runs the others and asks the window for these.
#include "mainwindow/forms/KlsMain.h"
#include "mainwindow/forms/KlsMainSessionHost.h"

#include "foundation/core/config/KlsCfgRecord.h"
#include "mainwindow/core/KlsDocumentTable.h"
#include "mainwindow/core/KlsSession.h"

#include "editor/forms/WavEditor.h"
#include "filters/core/framework/FilterDescriptor.h"
#include "filters/core/framework/FilterRegistry.h"
#include "filters/core/plugins/PluginDescriptors.h"
#include "foundation/core/config/KlsCmdLine.h"
#include "foundation/forms/controls/VclxButton.h"
#include "foundation/forms/ui/KlsAppVisible.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <memory>

// One window command at work: the parsed text and the window it acts on.
class TRemoteWindowCommand : TKlsRemoteArgs {
public:
    TRemoteWindowCommand(TMainForm &Form, const TKlsRemoteStruct &Rec) : TKlsRemoteArgs{Rec}, F(Form) {}

    qint64 Run()
    {
        const QString &word = R.Items[0].Text;
        if (word == u"CLOSE")
            return Close();
        if (word == u"EDIT")
            return Edit();
        if (word == u"HIDE")
            return Hide();
        if (word == u"SHOW")
            return Show();
        if (word == u"EFFECT")
            return Effect();
        return rrUnknown;
    }

private:
    TWav &Wav() { return F.Documents->ActiveWav(); }

    // Switches edit mode on as the Edit button does; the current editor, or
    // nullptr when none opened.
    TWavEditor *EditModeOn()
    {
        if (!F.EditMode)
            F.SetEditMode(true);
        F.RequestMenuRefresh();
        return F.CurrentEditor();
    }

    qint64 Edit()
    {
        F.StopAll();
        const QString &sub = Text(1);
        if (sub == u"PROCESS")
            return Process();
        if (sub == u"SELECT")
            return Select();
        if (sub == u"0") {
            F.SetEditMode(false);
            F.RequestMenuRefresh();
            // An editor that kept its unsaved document open refused the close.
            return F.EditMode ? rrRefused : rrDone;
        }
        using Command = void (TWavEditor::*)();
        struct Named {
            const char16_t *Word;
            Command Run;
            bool NeedsSelection;
        };
        static const Named commands[] = {
            {u"COPY", &TWavEditor::EditCopy, true},   {u"CUT", &TWavEditor::EditCut, true},
            {u"DELETE", &TWavEditor::EditDelete, true}, {u"PASTE", &TWavEditor::EditPaste, false},
            {u"UNDO", &TWavEditor::EditUndo, false},  {u"1", nullptr, false},
            {u"", nullptr, false},
        };
        for (const Named &c : commands) {
            if (sub != QStringView(c.Word))
                continue;
            TWavEditor *editor = EditModeOn();
            if (!c.Run)
                return F.EditMode ? rrDone : rrRefused;
            if (!editor)
                return rrRefused;
            if (c.NeedsSelection && !editor->HasSelection())
                return rrNoSelection;
            (editor->*c.Run)();
            return rrDone;
        }
        return 1;
    }

    qint64 Select()
    {
        const int32_t length = Wav().NumSamples;
        if (length < 1)
            return rrEmpty;
        F.StopAll();
        TWavEditor *editor = EditModeOn();
        if (!editor)
            return rrRefused;
        if (Text(2) == u"NONE" || (Text(2) == u"0" && !Has(3))) {
            editor->EditSelectNone();
            return rrDone;
        }
        if (Text(2) == u"ALL" || !Has(2)) {
            editor->EditSelectAll();
            return rrDone;
        }
        if (!IsNumber(Value(2)) || !IsNumber(Value(3)))
            return rrBadRange;
        const int32_t from = std::min(std::max(Value(2), 0), length - 2);
        const int32_t to = std::min(Value(3), length - 1);
        if (from >= to)
            return rrBadRange;
        editor->SetSelection(from, to);
        F.Session->Seek(from);
        return rrDone;
    }

    qint64 Process()
    {
        const QString &op = Text(2);
        if (!Has(2))
            return rrMissing;
        const bool filter = op == u"FILTER";
        const bool volume = op == u"VOLUME";
        const bool fade = op == u"FADEIN" || op == u"FADEOUT";
        if (!filter && !volume && !fade && op != u"SILENCE")
            return 2;
        if (filter && !Has(3))
            return rrMissing;
        TWavEditor *editor = EditModeOn();
        if (!editor)
            return rrRefused;
        if (fade && Has(4) && Text(4) != u"LOG")
            return 4;
        if ((volume || fade) && !Has(3))
            return rrMissing;
        // A level below nothing is no percentage.
        if ((volume || fade) && (!IsNumber(Value(3)) || Value(3) < 0))
            return 3;
        if (!editor->HasSelection())
            return rrNoSelection;
        if (filter)
            return RunFilter(*editor);
        // The editor's volume page does the work, as its buttons do.
        const qint32 percent = Value(3);
        const bool log = Text(4) == u"LOG";
        if (volume)
            editor->EditScaleVolume(percent);
        else if (op == u"FADEIN")
            editor->EditFadeIn(percent, log);
        else if (op == u"FADEOUT")
            editor->EditFadeOut(percent, log);
        else
            editor->EditSilence();
        return rrDone;
    }

    qint64 RunFilter(TWavEditor &Editor)
    {
        const QString id = FilterIdOfProcessWord(Text(3));
        // Any other name is a plug-in's file: a DSP plug-in (also one of that
        // file name in the plug-in folder), else a VST plug-in.
        std::unique_ptr<TFilterDescriptor> plugin;
        const TFilterDescriptor *descriptor = nullptr;
        if (!id.isEmpty()) {
            descriptor = FindFilterDescriptor(id);
        } else {
            plugin = CreatePluginFilterDescriptor(Text(3));
            descriptor = plugin.get();
        }
        if (!descriptor)
            return rrNoFilter;
        // The filter runs from its stored settings, without a window.
        const std::unique_ptr<TFilterSetup> setup = descriptor->NewSetup();
        setup->LoadProfile(QString());
        Editor.ApplyFilter(*setup);
        return rrDone;
    }

    qint64 Hide()
    {
        if (F.isVisible() && IsAppVisible())
            F.HideToTray();
        return rrDone;
    }

    qint64 Show()
    {
        if (!IsAppVisible()) {
            F.RemoveTrayIcon();
            SetAppVisible(true);
        }
        const QString &p1 = Text(1);
        if (p1 == u"MINIMIZED") {
            F.showNormal();
            F.showMinimized();
        } else if (p1 == u"MAXIMIZED") {
            F.showMaximized();
        } else if (Has(1)) {
            if (!IsNumber(Value(1)))
                return 1;
            if (!IsNumber(Value(2)))
                return 2;
            const bool w = IsNumber(Value(3)), h = IsNumber(Value(4));
            if (w && !h)
                return 4;
            if (!w && h)
                return 3;
            // A window needs some size.
            if (w && Value(3) < 1)
                return 3;
            if (h && Value(4) < 1)
                return 4;
            F.showNormal();
            F.move(Value(1), Value(2));
            if (w)
                F.resize(Value(3), Value(4));
        } else {
            F.showNormal();
        }
        F.setVisible(true);
        return rrDone;
    }

    qint64 Effect()
    {
        const QString &name = Text(1);
        if (name == u"0") {
            bool all = true;
            for (const QString &id : RemoteEffectIds())
                all = F.SwitchRackEffect(id, false) && all;
            if (F.EffectsForm && F.BtnEffects && F.BtnEffects->isEnabled())
                F.ShowEffectsRack(false);
            return all ? rrDone : rrRefused;
        }
        const QString id = FilterIdOfEffectWord(name);
        if (id.isEmpty())
            return 1;
        return F.SwitchRackEffect(id, Value(2) > 0) ? rrDone : rrRefused;
    }

    // The program closes as by the user's Close. Where a document holds
    // changes that nobody is there to save, nothing closes: the documents
    // stay in their temporary stores, the settings are written, and the
    // close is refused.
    qint64 Close()
    {
        F.StopAll();
        if (!F.QueryClose()) {
            WriteCfg(F.Cfg);
            return rrRefused;
        }
        // The window closes once the answer has gone.
        QMetaObject::invokeMethod(&F, [form = QPointer<TMainForm>(&F)] { if (form) form->close(); },
                                  Qt::QueuedConnection);
        return rrDone;
    }

    TMainForm &F;
};

qint64 TMainForm::ExecuteRemoteCommand(const QByteArray &Command)
{
    return Session->Dispatcher().Execute(Command);
}

qint64 TMainSessionHost::RunWindowCommand(const TKlsRemoteStruct &Rec)
{
    return TRemoteWindowCommand(F, Rec).Run();
}

void TMainSessionHost::ShowRemoteDebug(const TKlsRemoteStruct &Rec)
{
    ShowRemoteDebugBox(Rec);
}

void TMainSessionHost::RemoteCommandStarting()
{
    FActive = QApplication::activeWindow();
}

void TMainSessionHost::RemoteCommandDone()
{
    if (FActive && FActive->isVisible() && FActive != QApplication::activeWindow()) {
        FActive->raise();
        FActive->activateWindow();
    }
    F.UpdateControls(true);
    F.UpdateStatusBar();
}

bool TMainForm::QueryClose()
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

// How long the window's handlers take at 500 records, run through the real
// window (offscreen) by invoking its slots as the controls do.  Between two
// runs of a handler the window handles its pending events (painting, layout)
// outside the measured time, as it does between two clicks.
//
//     build/benchmarks/form1_bench
//
// Every benchmark runs a fixed number of times: the work between two runs
// (painting above all) takes far longer than most handlers, and the
// library's own choice of count would multiply it.
#include <QApplication>
#include <QFileDialog>
#include <QMetaMethod>
#include <QSignalBlocker>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "benchfolder.h"
#include "errorbox.h"
#include "form1.h"
#include "spinedit.h"
#include "trackbar.h"

using namespace stopdata;

namespace {

// A file dialog the user answers at once with the name it offers: the time
// the dialog is on screen is the user's, not the handler's.
class AnsweredFileDialog : public QFileDialog {
public:
    AnsweredFileDialog(QWidget* parent, const std::string& path) : QFileDialog(parent)
    {
        setOption(DontUseNativeDialog);
        selectFile(QString::fromStdString(path));
    }
    int exec() override { return Accepted; }
};

// The window on screen with all 500 records in use: names in reverse order
// ("Halt 500" to "Halt 001", or all equal), every advertising text 100 times
// "a", lines that no search for zeros finds.
class Window {
public:
    explicit Window(bool equalNames = false)
    {
        SetErrorBoxHandler([this](const QString&, const QString& text) { error = text.toStdString(); });
        form.show();
        for (int i = 0; i < MaxDatensaetze; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "Halt %03d", equalNames ? 1 : MaxDatensaetze - i);
            TLinienWerte lines{};
            for (int k = 0; k < LinienAnzahl; ++k)
                lines[static_cast<std::size_t>(k)] = 1 + (i + k) % 255;
            StoreFields(form.Datensaetze, i, name, "Bezirk " + std::to_string(i % 7), std::string(100, 'a'), lines,
                        i % FahrzeugtypAnzahl);
        }
        form.TrackBar1->SetMax(MaxDatensaetze - 1);
        Settle();
    }
    ~Window() { SetErrorBoxHandler({}); }

    // Runs a handler the way its control's signal does.
    void Run(const char* handler)
    {
        const int index = form.metaObject()->indexOfSlot(handler);
        form.metaObject()->method(index).invoke(&form, Qt::DirectConnection);
    }
    // Handles what the window has pending, as between two clicks.
    static void Settle() { QCoreApplication::processEvents(); }
    // Moves a slider without its notification.
    static void Place(TTrackBar* slider, int position)
    {
        const QSignalBlocker quiet(slider);
        slider->SetPosition(position);
    }
    // Types search criteria: 500 hits (the hit list fills in the first five
    // records) or none after a look at every record.
    void Criteria(bool hits)
    {
        form.Edit1->clear();
        form.Edit2->clear();
        form.Edit3->setText(hits ? QStringLiteral("a") : QStringLiteral("b"));
        for (TSpinEdit* edit : form.LinienEdits)
            edit->SetValue(0);
    }

    TForm1 form;
    std::string error;
};

// Runs one handler per iteration; before each, outside the measured time,
// prepare() puts the window into the state the handler is measured in.
template <typename Prepare>
void Measure(benchmark::State& state, Window& window, const char* handler, Prepare prepare)
{
    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        Window::Settle();
        state.ResumeTiming();
        window.Run(handler);
    }
    if (!window.error.empty())
        state.SkipWithError(window.error.c_str());
}

void Nothing() {}

constexpr int Runs = 200;

// Shows records 0 and 499 in turn.
void BM_TrackBar1Change(benchmark::State& state)
{
    Window w;
    int i = 0;
    Measure(state, w, "TrackBar1Change()", [&] { Window::Place(w.form.TrackBar1, (++i % 2) * 499); });
}
BENCHMARK(BM_TrackBar1Change)->Iterations(Runs);

// With 500 hits, chooses hits 1 and 101 (records 0 and 1) in turn.
void BM_TrackBar2Change(benchmark::State& state)
{
    Window w;
    w.Criteria(true);
    w.Run("Button4Click()");
    int i = 0;
    Measure(state, w, "TrackBar2Change()", [&] { Window::Place(w.form.TrackBar2, (++i % 2) * 100); });
}
BENCHMARK(BM_TrackBar2Change)->Iterations(Runs);

// "Ändern" on the record shown.
void BM_Button1Click(benchmark::State& state)
{
    Window w;
    w.Run("TrackBar1Change()");
    Measure(state, w, "Button1Click()", Nothing);
}
BENCHMARK(BM_Button1Click)->Iterations(Runs);

// "Neuer Datensatz" taking the last free slot.
void BM_Button2Click(benchmark::State& state)
{
    Window w;
    Measure(state, w, "Button2Click()", [&] { w.form.TrackBar1->SetMax(MaxDatensaetze - 2); });
}
BENCHMARK(BM_Button2Click)->Iterations(Runs);

// "Löschen" of record 0 in a full table.
void BM_Button3Click(benchmark::State& state)
{
    Window w;
    const TDatensaetze full = w.form.Datensaetze;
    Measure(state, w, "Button3Click()", [&] {
        w.form.Datensaetze = full;
        w.form.TrackBar1->SetMax(MaxDatensaetze - 1);
    });
}
BENCHMARK(BM_Button3Click)->Iterations(Runs);

// "Suchen" with 500 hits (hit slider of 501 positions) or none.
void BM_Button4Click(benchmark::State& state, bool hits)
{
    Window w;
    w.Criteria(hits);
    Measure(state, w, "Button4Click()", Nothing);
    if (w.form.TrackBar2->Max() != (hits ? MaxTreffer : 0))
        state.SkipWithError("the search did not find what it should");
}
BENCHMARK_CAPTURE(BM_Button4Click, 500_hits, true)->Iterations(Runs);
BENCHMARK_CAPTURE(BM_Button4Click, no_hits, false)->Iterations(Runs);

// "Sortieren" of 500 names in reverse order, or of 500 equal names.
void BM_Button5Click(benchmark::State& state, bool equalNames)
{
    Window w(equalNames);
    const TDatensaetze unsorted = w.form.Datensaetze;
    Measure(state, w, "Button5Click()", [&] { w.form.Datensaetze = unsorted; });
}
BENCHMARK_CAPTURE(BM_Button5Click, reverse_names, false)->Iterations(Runs);
BENCHMARK_CAPTURE(BM_Button5Click, equal_names, true)->Iterations(Runs);

// "Speichern" of 500 records into a folder in memory, where fsync is free,
// and into one on disk, where it waits for the disk.
void BM_Speichern1Click(benchmark::State& state, const char* parent)
{
    const BenchFolder folder(parent);
    if (!folder.Made()) {
        state.SkipWithError("no folder for the file");
        return;
    }
    Window w;
    w.form.SaveDialog1 = new AnsweredFileDialog(&w.form, folder.File());
    Measure(state, w, "Speichern1Click()", Nothing);
    state.SetLabel(folder.Kind());
}
BENCHMARK_CAPTURE(BM_Speichern1Click, memory, "/dev/shm")->Iterations(Runs);
BENCHMARK_CAPTURE(BM_Speichern1Click, disk, "/var/tmp")->Iterations(Runs);

// "Laden" of a file of 500 records.
void BM_Laden1Click(benchmark::State& state)
{
    const BenchFolder folder("/dev/shm");
    if (!folder.Made()) {
        state.SkipWithError("no folder for the file");
        return;
    }
    Window w;
    w.form.SaveDialog1 = new AnsweredFileDialog(&w.form, folder.File());
    w.form.OpenDialog1 = new AnsweredFileDialog(&w.form, folder.File());
    w.Run("Speichern1Click()");
    Measure(state, w, "Laden1Click()", Nothing);
}
BENCHMARK(BM_Laden1Click)->Iterations(Runs);

}  // namespace

int main(int argc, char** argv)
{
    // Headless unless the caller asks for a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

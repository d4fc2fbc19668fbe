// Tonvik: where the disc's titles come from (its CD-Text, the cache, MusicBrainz), the choice among
// releases, and the menu entries for them.
#include "app/system_menu_actions.h"
#include "app/title_lookup.h"
#include "app/u_Player.h"
#include "engine/disc_lookup.h"
#include "engine/player_state.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "platform/vcl/qt_services.h"

#include <QUrl>

namespace {

// The online switch is both read and written below. The two addresses are only read, so saving
// here leaves them as the settings hold them.
const QString LookUpOnlineValue = QStringLiteral("LookUpTitlesOnline");
const QString MusicBrainzUrlValue = QStringLiteral("MusicBrainzUrl");
const QString CoverArtUrlValue = QStringLiteral("CoverArtUrl");

// An address from the environment, else from the settings.
QString ChosenUrl(const char* Variable, const TSettingsKey& Key, const QString& Value)
{
    // A variable set to nothing counts as unset: both come back as an empty string, and the
    // settings are asked instead.
    const QString FromEnvironment = qEnvironmentVariable(Variable);
    if (!FromEnvironment.isEmpty())
        return FromEnvironment;
    QString Stored;
    return Key.ReadString(Value, Stored) ? Stored : QString();
}

} // namespace

void Tf_MainForm::BindTitles()
{
    // The look-up is made first because the handlers, the addresses and UpdateTitleMenu all go
    // through this pointer without testing it.
    OnlineTitles = std::make_unique<TTitleLookUp>();
    OnlineTitles->OnChanged = [this] { TitlesChanged(); };
    OnlineTitles->OnLog = [this](const std::string& Line) {
        WriteDebugLine(Line);
        SetLastTitlesError(OnlineTitles->LastError());
    };
    ChooseRelease1->OnClick = [this](TObject* s) { ChooseRelease1Click(s); };
    LookUpAgain1->OnClick = [this](TObject* s) { LookUpAgain1Click(s); };
    AddDisc1->OnClick = [this](TObject* s) { AddDisc1Click(s); };
    // Without settings (or before they are read) the addresses are the
    // environment's, else the defaults.
    const QString Service = qEnvironmentVariable("TONVIK_MUSICBRAINZ_URL");
    const QString Covers = qEnvironmentVariable("TONVIK_COVERART_URL");
    OnlineTitles->SetBaseUrls(Service, Covers);
    UpdateTitleMenu();
}

void Tf_MainForm::LoadTitleSettings(const TSettingsKey& Key)
{
    // Look-ups start as on, for the case that ReadInteger fills nothing in. Any stored number but
    // 0 also means on.
    int Online = 1;
    Key.ReadInteger(LookUpOnlineValue, Online);
    OnlineTitles->SetOnline(Online != 0);
    // These replace the addresses BindTitles set. The environment still wins, since ChosenUrl asks
    // it first.
    OnlineTitles->SetBaseUrls(ChosenUrl("TONVIK_MUSICBRAINZ_URL", Key, MusicBrainzUrlValue),
                              ChosenUrl("TONVIK_COVERART_URL", Key, CoverArtUrlValue));
    UpdateTitleMenu();
}

bool Tf_MainForm::SaveTitleSettings(TSettingsKey& Key) const
{
    return Key.WriteInteger(LookUpOnlineValue, OnlineTitles->Online() ? 1 : 0);
}

// DiscKnownChanged makes the same choice between OwnText and the looked-up text when a disc is
// recognised, so a change to the order of preference belongs in both.
void Tf_MainForm::TitlesChanged()
{
    // The disc's own CD-Text names the disc or its tracks as its makers
    // wrote them: it stays in front of whatever a database says.
    Player->SetDiscText(OwnText.Empty() ? OnlineTitles->Text() : OwnText);
    SetLastTitlesError(OnlineTitles->LastError());
    UpdateTitleMenu();
}

void Tf_MainForm::UpdateTitleMenu()
{
    const bool Disc = !OnlineTitles->Disc().Empty();
    // Choosing depends on the list alone, so releases already found can still be chosen with
    // online look-ups off.
    ChooseRelease1->SetEnabled(!OnlineTitles->Releases().empty());
    LookUpAgain1->SetEnabled(Disc && OnlineTitles->Online());
    AddDisc1->SetEnabled(Disc && OnlineTitles->Unknown());
}

std::string Tf_MainForm::TitleSourceText() const
{
    if (!OwnText.Empty())
        return "the disc's CD-Text";
    const int Chosen = OnlineTitles->Chosen();
    // A negative index means no release is chosen. The order of the tests decides the answer when
    // several hold: a disc found to be unknown is still reported so after look-ups are turned off.
    if (Chosen < 0) {
        if (OnlineTitles->Unknown())
            return "none: MusicBrainz knows no release of the disc";
        if (OnlineTitles->Busy())
            return "none yet: MusicBrainz is being asked";
        if (!OnlineTitles->Online())
            return "none: looking up titles online is off";
        return "none";
    }
    // Chosen indexes Releases directly, so the two must stay in step.
    const TReleaseMatch& Release = OnlineTitles->Releases()[size_t(Chosen)];
    std::string Text = "MusicBrainz, release " + Release.Id;
    if (OnlineTitles->Approximate())
        Text += " (an approximate match, by the tracks' lengths)";
    return Text;
}

void Tf_MainForm::ChooseRelease1Click(TObject*)
{
    // A copy, because the look-up may replace its list while the dialog is open. The rows shown
    // are later compared with this copy.
    const std::vector<TReleaseMatch> Releases = OnlineTitles->Releases();
    if (Releases.empty()) {
        MessageBeep();
        return;
    }
    TListChoice List;
    List.Title = "Choose Release";
    List.Columns = {"Title", "Artist", "Date", "Country", "Label", "Barcode", "Format"};
    for (const TReleaseMatch& Release : Releases) {
        std::string Label = Release.Label;
        // Label "ABC" with number "12" gives "ABC 12"; a number alone gets no leading space.
        if (!Release.CatalogNumber.empty())
            Label += (Label.empty() ? "" : " ") + Release.CatalogNumber;
        std::string Format = Release.Format;
        // Disc 2 of a set of 3 in format "CD" reads "CD 2/3"; a single disc reads "CD".
        if (Release.MediumCount > 1)
            Format += " " + std::to_string(Release.Medium) + "/" + std::to_string(Release.MediumCount);
        List.Rows.push_back({Release.Title, Release.Artist, Release.Date, Release.Country, Label, Release.Barcode,
                             Format});
    }
    // With nothing chosen yet, -1 becomes 0 and the first row is marked.
    List.Current = std::max(0, OnlineTitles->Chosen());
    // A negative result means no row was picked. Sizes are compared before the Ids, which keeps
    // the index within the present list; the Ids then catch another list of equal length.
    const int Chosen = ShowListDialog(List);
    // The disc may have changed while the list was open.
    if (Chosen < 0 || OnlineTitles->Releases().size() != Releases.size() ||
        OnlineTitles->Releases()[size_t(Chosen)].Id != Releases[size_t(Chosen)].Id)
        return;
    OnlineTitles->Choose(Chosen);
}

void Tf_MainForm::LookUpAgain1Click(TObject*)
{
    OnlineTitles->LookUpAgain();
    UpdateTitleMenu();
}

void Tf_MainForm::AddDisc1Click(TObject*)
{
    // An empty address is never passed to the desktop, and the same test picks the reason shown.
    // The browser gets the fully encoded form, the message the more readable one.
    const QUrl Url = OnlineTitles->SubmissionUrl();
    if (Url.isEmpty() || !Desktop::OpenUrl(Url.toString(QUrl::FullyEncoded).toStdString()))
        ShowMessageBox("The page to add the disc to MusicBrainz cannot be opened: " +
                           (Url.isEmpty() ? std::string("the disc is not known.")
                                          : "the desktop has no browser for " + Url.toString().toStdString() + "."),
                       "Error!", TMsgIcon::Error);
}

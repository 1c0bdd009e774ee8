// The data-aware image, list, combo and lookup boxes (the edit and memo live in the header).
#include "platform/controls/dbctrls.h"

#include "platform/graphics/graphics.h"

namespace platform {

namespace {

// Decodes a picture by its signature; null for bytes that are no picture we read.
std::unique_ptr<TGraphic> DecodePicture(const std::string& bytes) {
    // Matches only when at least n bytes exist and those exact n bytes equal the signature.
    auto starts = [&](const char* sig, std::size_t n) { return bytes.size() >= n && bytes.compare(0, n, sig, n) == 0; };
    std::unique_ptr<TGraphic> g;
    // The signature alone picks the graphic class; unknown bytes return null without any load
    // attempt.
    if (starts("BM", 2))
        g = std::make_unique<TBitmap>();
    else if (starts("\xFF\xD8\xFF", 3))
        g = std::make_unique<TJPEGImage>();
    else if (starts("\x89PNG\r\n\x1A\n", 8))
        g = std::make_unique<TPngImage>();
    else
        return nullptr;
    // Loader exceptions and graphics that load empty both become null, so callers check for a
    // single failure value.
    try {
        g->LoadFromBytes(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
    } catch (const Exception&) {
        return nullptr;
    }
    if (g->Empty()) return nullptr;
    return g;
}

}  // namespace

// ---------------------------------------------------------------- TDBImage

TDBImage::TDBImage(TComponent* owner) : TDBFieldControl<TCustomControl>(owner), picture_(std::make_unique<TPicture>()) {
    // Only the size changes, to 105 by 105; the position stays where it was.
    SetBounds(left_, top_, 105, 105);
    SetColor(clWindow);
    SetTabStop(true);
}

TDBImage::~TDBImage() = default;

void TDBImage::CreateParams(TCreateParams& params) {
    TDBFieldControl<TCustomControl>::CreateParams(params);
    // The client edge is applied only here, which is why SetBorderStyle recreates an existing
    // window.
    if (borderStyle_ == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TDBImage::SetStretch(bool value) {
    if (stretch_ == value) return;
    stretch_ = value;
    Refreshed();
}

void TDBImage::SetCenter(bool value) {
    if (center_ == value) return;
    center_ = value;
    Refreshed();
}

void TDBImage::SetBorderStyle(TBorderStyle value) {
    if (borderStyle_ == value) return;
    borderStyle_ = value;
    if (HandleAllocated()) RecreateWnd();
}

void TDBImage::DataChange() {
    std::unique_ptr<TGraphic> g;
    // A missing field, a null value or undecodable bytes all leave a fresh, empty picture. The old
    // picture is released when picture_ is replaced.
    if (TField* f = Field(); f && !f->IsNull()) g = DecodePicture(f->AsBytes());
    picture_ = std::make_unique<TPicture>();
    if (g) picture_->SetGraphic(g.get());
    Invalidate();
}

void TDBImage::KeyPress(char& key) {
    // Escape shows the field's picture again and goes on to the form.
    TCustomControl::KeyPress(key);
    // The key is checked after the inherited KeyPress, so a handler that clears the key prevents
    // the reset.
    if (key == 27) dataLink_.Reset();
}

void TDBImage::Paint() {
    TCanvas* c = Canvas();
    TRect client = ClientRect();
    c->Brush()->SetColor(Color());
    c->FillRect(client);
    TGraphic* g = picture_->Graphic();
    if (!g || g->Empty()) return;
    // Without stretch or center, the graphic is drawn at natural size at the top left. Centering a
    // 65-pixel graphic in a 105-pixel client gives x = 20; a larger graphic gets negative offsets.
    TRect dest(0, 0, g->Width(), g->Height());
    if (stretch_) {
        dest = client;
    } else if (center_) {
        int x = (client.Width() - g->Width()) / 2, y = (client.Height() - g->Height()) / 2;
        dest = TRect(x, y, x + g->Width(), y + g->Height());
    }
    c->StretchDraw(dest, g);
}

// ---------------------------------------------------------------- TDBListBox

void TDBListBox::DataChange() {
    TField* f = Field();
    // showing_ makes Click ignore the selection change caused here, so displaying a record never
    // writes back to it. Text not in the list gives index -1 and clears the selection.
    showing_ = true;
    SetItemIndex(f ? Items()->IndexOf(f->Text()) : -1);
    showing_ = false;
}

void TDBListBox::Click() {
    if (showing_) return;
    int picked = ItemIndex();
    // The inherited Click runs only when TakePick returns true. The lambda re-selects the index
    // the user picked.
    if (TakePick([&] { SetItemIndex(picked); })) TDBFieldControl<TCustomListBox>::Click();
}

void TDBListBox::UpdateData() {
    // With no selection, empty text is written to the field.
    if (TField* f = Field()) f->SetText(ItemIndex() >= 0 ? Items()->Get(ItemIndex()) : std::string());
}


// ---------------------------------------------------------------- TDBComboBox

void TDBComboBox::DataChange() {
    TField* f = Field();
    std::string text = f ? f->Text() : std::string();
    showing_ = true;
    // A drop-down list can only select a matching item (-1 when none matches); other styles show
    // the field text as typed.
    if (Style() == csDropDownList)
        SetItemIndex(Items()->IndexOf(text));
    else
        SetText(text);
    showing_ = false;
}

void TDBComboBox::Change() {
    if (showing_) return;
    int picked = ItemIndex();
    std::string text = Text();
    bool list = Style() == csDropDownList;
    // Both index and text are captured before TakePick so the lambda can restore whichever one the
    // style uses.
    if (TakePick([&] { list ? SetItemIndex(picked) : SetText(text); })) TDBFieldControl<TCustomComboBox>::Change();
}

void TDBComboBox::UpdateData() {
    if (TField* f = Field()) f->SetText(Text());
}


// ---------------------------------------------------------------- lookups

TDBLookupList::TDBLookupList(TComponent* control) : control_(control) {}

TDBLookupList::~TDBLookupList() {
    // OnChange is cleared first so that detaching the source cannot call back into ListChanged on
    // a control that is being destroyed.
    link_.OnChange = nullptr;
    link_.SetDataSource(nullptr);
}

int TDBLookupList::IndexOfKey(const std::string& key) const {
    // A linear search that returns the first match, so duplicate keys always resolve to the
    // earliest row, or -1 when there is no match.
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return int(i);
    return -1;
}

void TDBLookupList::Fill(TStrings* items) {
    // keys_ and items stay parallel, with item i keyed by keys_[i]. Both are emptied even when the
    // link is inactive or a field is missing.
    keys_.clear();
    items->BeginUpdate();
    items->Clear();
    TDataSet* ds = link_.Active() ? link_.DataSet() : nullptr;
    TField* key = ds ? ds->FindField(keyField_) : nullptr;
    // An empty listField_ falls back to the key field, so the list shows the keys themselves.
    TField* list = ds ? ds->FindField(listField_.empty() ? keyField_ : listField_) : nullptr;
    if (key && list) {
        for (int row = 0; row < ds->RecordCount(); ++row) {
            TRecordData r = ds->Record(row);
            // Record values are indexed by each field's Index() position.
            keys_.push_back(key->ValueText(r.values[std::size_t(key->Index())]));
            items->Add(list->DisplayValueText(r.values[std::size_t(list->Index())]));
        }
    }
    items->EndUpdate();
}

template <class Base>
TDBLookupControl<Base>::TDBLookupControl(TComponent* owner) : TDBFieldControl<Base>(owner), TDBLookupList(this) {
    // Any change on the list link refills the items and reselects.
    link_.OnChange = [this] { ListChanged(); };
}

template <class Base>
void TDBLookupControl<Base>::SetListSource(TDataSource* value) {
    this->LinkSource(link_, value);
    ListChanged();
}

template <class Base>
void TDBLookupControl<Base>::SetKeyField(const std::string& value) {
    keyField_ = value;
    ListChanged();
}

template <class Base>
void TDBLookupControl<Base>::SetListField(const std::string& value) {
    listField_ = value;
    ListChanged();
}

template <class Base>
void TDBLookupControl<Base>::Notification(TComponent* component, TOperation operation) {
    TDBFieldControl<Base>::Notification(component, operation);
    // Removing the list's data source detaches the link and empties the list.
    if (operation == opRemove && component == link_.DataSource()) SetListSource(nullptr);
}

template <class Base>
void TDBLookupControl<Base>::ListChanged() {
    // Fill rebuilds the indexes, so DataChange must run after it to find the current key again.
    Fill(this->Items());
    DataChange();
}

template <class Base>
std::string TDBLookupControl<Base>::KeyValue() const {
    return this->Field() ? this->Field()->Text() : std::string();
}

template <class Base>
void TDBLookupControl<Base>::DataChange() {
    this->showing_ = true;
    this->SetItemIndex(this->Field() ? IndexOfKey(this->Field()->Text()) : -1);
    this->showing_ = false;
}

template <class Base>
void TDBLookupControl<Base>::UpdateData() {
    int i = this->ItemIndex();
    // An index outside the key range writes empty text.
    if (TField* f = this->Field()) f->SetText(i >= 0 && i < KeyCount() ? Key(i) : std::string());
}

template <class Base>
bool TDBLookupControl<Base>::Picked() {
    // Returns false while a record is being shown, so programmatic selection is never treated as a
    // user pick.
    if (this->showing_) return false;
    int picked = this->ItemIndex();
    return this->TakePick([&] { this->SetItemIndex(picked); });
}

// The member definitions live in this file, so the two bases used are instantiated explicitly
// here.
template class TDBLookupControl<TCustomListBox>;
template class TDBLookupControl<TCustomComboBox>;

void TDBLookupListBox::Click() {
    if (Picked()) TDBFieldControl<TCustomListBox>::Click();
}

// The drop-down list style keeps picks to listed keys only.
TDBLookupComboBox::TDBLookupComboBox(TComponent* owner) : TDBLookupControl(owner) { SetStyle(csDropDownList); }

void TDBLookupComboBox::Change() {
    if (Picked()) TDBFieldControl<TCustomComboBox>::Change();
}

}  // namespace platform

#include "shell/Application.h"
#include "shell/AboutDialog.h"

#include <QFile>
#include <QVBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>
#include <string>

#include "resources/Version.h"
#include "shell/DialogUnits.h"

namespace mendora {
namespace {

// The box's layout in dialog units: 250 x 158 overall; the icon 20 x 20 at
// (14, 14); the text lines start at x 42, each 8 high, 12 apart; the notices
// area fills from y 58 to 130; the OK button (50 x 14) sits at y 137 in the
// bottom-right corner; margins of 7.
const QSize kBoxSize(250, 158);
const QSize kIconSize(20, 20);
const QSize kButtonSize(50, 14);
constexpr int kMargin = 7;
constexpr int kIconLeft = 14;
constexpr int kIconTop = 14;
constexpr int kTextLeft = 42;
constexpr int kLineGap = 4;         // lines at 14, 26 and 38, each 8 high
constexpr int kTextBottom = 46;     // bottom of the copyright line (38 + 8)
constexpr int kNoticesTop = 58;
constexpr int kNoticesBottom = 130;  // 58 + 72
constexpr int kButtonTop = 137;

constexpr const char* kNoticesResource = ":/mendora/Notices.txt";
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};


}  // namespace

QString LoadNotices() {
  QFile file(QString::fromLatin1(kNoticesResource));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (int size : kIconSizes) {
    icon.addFile(QStringLiteral(":/mendora/icons/mendora-%1.png").arg(size), QSize(size, size));
  }
  return icon;
}

AboutDialog::AboutDialog(const QIcon& icon, Language language, QWidget* parent)
    : QDialog(parent),
      icon_(icon),
      title_(FromUtf8(std::string(kProductTitle))),
      copyright_(FromUtf8(QueryVersionString("LegalCopyright"))),
      version_(FromUtf8(mendora::VersionText(language, QueryVersionString("ProductVersion")))),
      notices_(LoadNotices()) {
  BuildLayout(language);
  setWindowIcon(icon_);
  setWindowTitle(FromUtf8(AboutText(language, kProductTitle)));
  setSizeGripEnabled(true);

  // The initial size is the template's, or what the texts need if that is
  // more; the box never shrinks below it.
  const QSize initial = DialogUnitsToPixels(kBoxSize, font()).expandedTo(minimumSizeHint());
  resize(initial);
  setMinimumSize(initial);
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::BuildLayout(Language language) {
  const auto across = [this](int units) { return DialogUnitsToPixels(QSize(units, 0), font()).width(); };
  const auto down = [this](int units) { return DialogUnitsToPixels(QSize(0, units), font()).height(); };
  const int iconSide = std::min(across(kIconSize.width()), down(kIconSize.height()));

  auto* iconLabel = new QLabel(this);
  iconLabel->setObjectName(QStringLiteral("icon"));
  iconLabel->setPixmap(icon_.pixmap(iconSide, iconSide));
  iconLabel->setFixedSize(iconSide, iconSide);

  const auto makeLine = [this](const QString& text, const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);  // shown as is: no markup, no "&" mnemonics
    label->setText(text);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return label;
  };

  auto* ok = new QPushButton(FromUtf8(MessageText(language, MessageId::kOk)), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  ok->setMinimumSize(across(kButtonSize.width()), down(kButtonSize.height()));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* notices = new QPlainTextEdit(this);
  notices->setObjectName(QStringLiteral("notices"));
  notices->setReadOnly(true);
  notices->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  notices->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  notices->setPlainText(notices_);

  // Title, version and copyright, top to bottom, widening with the box.
  auto* lines = new QVBoxLayout;
  lines->setSpacing(down(kLineGap));
  lines->addWidget(makeLine(title_, "title"));
  lines->addWidget(makeLine(version_, "version"));
  lines->addWidget(makeLine(copyright_, "copyright"));

  auto* head = new QHBoxLayout;
  head->setContentsMargins(across(kIconLeft - kMargin), down(kIconTop - kMargin), 0, 0);
  head->setSpacing(across(kTextLeft - kIconLeft - kIconSize.width()));
  head->addWidget(iconLabel, 0, Qt::AlignTop);
  head->addLayout(lines, 1);

  auto* foot = new QHBoxLayout;
  foot->addStretch(1);
  foot->addWidget(ok);

  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(across(kMargin), down(kMargin), across(kMargin), down(kMargin));
  box->setSpacing(0);
  box->addLayout(head);
  box->addSpacing(down(kNoticesTop - kTextBottom));
  box->addWidget(notices, 1);
  box->addSpacing(down(kButtonTop - kNoticesBottom));
  box->addLayout(foot);

  // OK takes the focus, as the first control in template order that takes it.
  ok->setFocus();
}

}  // namespace mendora

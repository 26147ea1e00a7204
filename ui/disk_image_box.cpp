/*
 * Builds the group box from which a disk image is saved and stopped. The buttons call
 * save_disk_image and cancel_disk_image on the engine. The bar and Stop button are added to lists
 * the engine holds, so one run shows its progress in each box made here.
 */
#include "ui/disk_image_box.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/engine_v220.h"

namespace ui {

QWidget* make_disk_image_box(EngineV220& engine, QWidget* parent, bool image_search) {
    auto* group = new QGroupBox(QStringLiteral("صورة القرص"), parent);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(5);
    auto* hint = new QLabel(
        QStringLiteral("انسخ قرص USB المتضرر إلى ملف صورة أولًا ثم ابحث واسترجع من الصورة: كل "
                       "قراءة إضافية من قرص يتلف قد تكون الأخيرة."),
        group);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto* save_row = new QHBoxLayout;
    auto* save = new QPushButton(QStringLiteral("حفظ صورة القرص"), group);
    save->setObjectName(image_search ? QStringLiteral("rec_save_image")
                                     : QStringLiteral("tools_save_image"));
    save->setFixedHeight(28);
    auto* bar = new QProgressBar(group);
    bar->setObjectName(image_search ? QStringLiteral("rec_image_progress")
                                    : QStringLiteral("tools_image_progress"));
    // Progress counts in thousandths, matching the done * 1000 / total that save_disk_image sends.
    bar->setRange(0, 1000);
    bar->setFixedHeight(20);
    bar->hide();
    auto* stop = new QPushButton(QStringLiteral("إيقاف"), group);
    stop->setObjectName(image_search ? QStringLiteral("rec_image_stop")
                                     : QStringLiteral("tools_image_stop"));
    stop->setFixedHeight(28);
    stop->hide();
    save_row->addWidget(save);
    save_row->addWidget(bar, 1);
    save_row->addWidget(stop);
    // While the bar is hidden, this spacer takes the spare width and keeps the Save button narrow.
    if (!image_search) {
        save_row->addStretch(0);
    }
    layout->addLayout(save_row);
    // The engine keeps plain pointers and nothing here removes them, so the box must live as long
    // as the engine may start or end a run.
    engine.image_progress_bars.append(bar);
    engine.image_stop_buttons.append(stop);
    QObject::connect(save, &QPushButton::clicked, group, [&engine]() { engine.save_disk_image(); });
    QObject::connect(stop, &QPushButton::clicked, group,
                     [&engine]() { engine.cancel_disk_image(); });

    return group;
}

}  // namespace ui

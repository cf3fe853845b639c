/*
 * Lets the user choose label layout, assets and start position; the combo box is filled in the
 * order of m_layouts, so its index selects the layout directly.
 */
#include "reports/TfrmEtiquetas.h"

TfrmEtiquetas::TfrmEtiquetas(QWidget *parent) : QDialog(parent), m_layouts(qvl::TLabelLayout::Standard())
{
    setupUi(this);
    setObjectName(QStringLiteral("frmEtiquetas"));
    for (const qvl::TLabelLayout &l : m_layouts)
        cbxModelo->addItem(l.name);
    connect(cbxModelo, &QComboBox::currentIndexChanged, this, [this] { layoutChanged(); });
    connect(btnVisualizar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The items were added before the connection existed, so the first layout's limits are set by
    // hand.
    layoutChanged();
}

qvl::TLabelLayout TfrmEtiquetas::Layout() const
{
    // With nothing selected the index is -1 and the first layout is used.
    return m_layouts.value(cbxModelo->currentIndex(), m_layouts.first());
}

void TfrmEtiquetas::layoutChanged()
{
    const qvl::TLabelLayout l = Layout();
    speInicio->setMaximum(l.PerSheet());
    speInicio->setEnabled(l.PerSheet() > 1);
    lblPosicoes->setText(
        QStringLiteral("%1 etiquetas por folha (%2 linhas × %3 colunas), contadas da esquerda para a direita")
            .arg(l.PerSheet())
            .arg(l.rows)
            .arg(l.columns));
}

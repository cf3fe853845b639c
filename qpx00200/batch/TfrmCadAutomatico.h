#pragma once
#include "qvl/screens/TfrmRotiGeral.h"

// Cadastramento Automático (QPX00202). Bare for now: the framework's TfrmRotiGeral with this screen's caption and code.
class TfrmCadAutomatico : public qvl::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmCadAutomatico(QWidget *parent = nullptr);
    ~TfrmCadAutomatico() override;   // clears frmCadAutomatico when it still names this screen
};

#pragma once
#include "qvl/screens/TfrmRotiGeral.h"

// Cadastramento Automático - Suspensão (QPX00203). Bare for now: the framework's TfrmRotiGeral with this screen's caption and code.
class TfrmCadAutoSuspensao : public qvl::TfrmRotiGeral {
    Q_OBJECT
public:
    explicit TfrmCadAutoSuspensao(QWidget *parent = nullptr);
    ~TfrmCadAutoSuspensao() override;   // clears frmCadAutoSuspensao when it still names this screen
};

-- The movements of an asset after its registration: write-offs (total or partial) and
-- transfers between branches, cost centres and sectors of its company. NRSEQMOVBEM counts
-- an asset's movements from 1; only the last one may be undone (its row removed and the
-- asset's figures put back from the …ANT columns).
--   IDTIPOMOVBEM  'BT' total write-off, 'BP' partial write-off, 'TR' transfer
--   IDMOTIVOBAIXA 'VE' sale, 'SU' scrapping, 'RF' theft or loss, 'TE' transfer to another
--                 company, 'OU' other (write-offs only)
--   IDTIPOMOVSPED the kind of exit in the CIAP book: 'AT' sold or transferred, 'PE' perished
--                 or lost, 'OT' other (write-offs only)
-- A partial write-off holds its share of the value (PCBAIXA, 0 < share < 100) and/or the
-- quantity written off (QTBAIXA); VRCUSTOBAIXA and VRDEPACUM…BAIXA are the cost and the
-- accumulated depreciation of both books taken out by it, VRRESULTADO the result of a sale
-- (sale value − (cost − accumulated depreciation), accounting book).
CREATE TABLE MOVBEMATIVO (
    CDEMPRESA         VARCHAR(2)   NOT NULL,
    CDBEMATIVO        VARCHAR(10)  NOT NULL,
    NRSEQMOVBEM       INTEGER      NOT NULL,
    IDTIPOMOVBEM      VARCHAR(2)   NOT NULL CHECK (IDTIPOMOVBEM IN ('BT', 'BP', 'TR')),
    DTMOVBEM          {DATETIME}   NOT NULL,
    IDMOTIVOBAIXA     VARCHAR(2)   CHECK (IDMOTIVOBAIXA IN ('VE', 'SU', 'RF', 'TE', 'OU')),
    IDTIPOMOVSPED     VARCHAR(2)   CHECK (IDTIPOMOVSPED IN ('AT', 'PE', 'OT')),
    QTBAIXA           {FLOAT},
    PCBAIXA           {FLOAT},
    VRVENDA           {FLOAT},
    VRCUSTOBAIXA      {FLOAT},
    VRDEPACUMBAIXA    {FLOAT},
    VRDEPACUMFISBAIXA {FLOAT},
    VRRESULTADO       {FLOAT},
    CDSERIENFSAIDA    VARCHAR(5),
    NRNFSAIDA         VARCHAR(20),
    DSMOVBEM          VARCHAR(250),
    CDFILIALORIG      VARCHAR(4),
    CDCENTCUSTORIG    VARCHAR(4),
    CDSETORORIG       VARCHAR(4),
    CDFILIALDEST      VARCHAR(4),
    CDCENTCUSTDEST    VARCHAR(4),
    CDSETORDEST       VARCHAR(4),
    -- the asset's figures before the movement, given back when it is undone
    QTATUABEMATIVOANT {FLOAT},
    DTBAIXATOTABEMAANT {DATETIME},
    DTBAIXAPARCBEMAANT {DATETIME},
    CDOPERADOR        VARCHAR(12),
    DTOPERACAO        {DATETIME}   NOT NULL,
    CONSTRAINT PK_MOVBEMATIVO PRIMARY KEY (CDEMPRESA, CDBEMATIVO, NRSEQMOVBEM),
    CONSTRAINT FK_MOVBEMATIVO_BEM FOREIGN KEY (CDEMPRESA, CDBEMATIVO) REFERENCES BEMATIVO (CDEMPRESA, CDBEMATIVO)
);
CREATE INDEX IX_MOVBEMATIVO_DATA ON MOVBEMATIVO (CDEMPRESA, DTMOVBEM);

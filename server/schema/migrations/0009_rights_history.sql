-- Who may do what, per company. An administrator (OPERADOR.IDADMINISTRADOR 'S') may do
-- everything in every company; anyone else only what DIREITOOPERADOR grants, one row a right:
--   IDDIREITO 'C' consult, 'I' include, 'A' alter, 'E' delete, 'F' run the monthly close,
--             'R' reopen a month, 'T' produce tax files
ALTER TABLE OPERADOR ADD COLUMN IDADMINISTRADOR VARCHAR(1) NOT NULL DEFAULT 'N' CHECK (IDADMINISTRADOR IN ('S', 'N'));

CREATE TABLE DIREITOOPERADOR (
    CDOPERADOR       VARCHAR(12)  NOT NULL,
    CDEMPRESA        VARCHAR(2)   NOT NULL,
    IDDIREITO        VARCHAR(1)   NOT NULL CHECK (IDDIREITO IN ('C', 'I', 'A', 'E', 'F', 'R', 'T')),
    CONSTRAINT PK_DIREITOOPERADOR PRIMARY KEY (CDOPERADOR, CDEMPRESA, IDDIREITO),
    CONSTRAINT FK_DIREITOOPERADOR_OPERADOR FOREIGN KEY (CDOPERADOR) REFERENCES OPERADOR (CDOPERADOR),
    CONSTRAINT FK_DIREITOOPERADOR_EMPRESA FOREIGN KEY (CDEMPRESA) REFERENCES EMPRESA (CDEMPRESA)
);

-- The companies each operator may consult, for the lists that offer companies (the catalogue's
-- queries read no operator's row: only this code and company).
CREATE VIEW ACESSOEMPRESA AS
    SELECT O.CDOPERADOR AS CDUSUARIO, E.CDEMPRESA FROM OPERADOR O, EMPRESA E
    WHERE O.IDOPERATIVO = 'A' AND (O.IDADMINISTRADOR = 'S' OR EXISTS (SELECT 1 FROM DIREITOOPERADOR D
        WHERE D.CDOPERADOR = O.CDOPERADOR AND D.CDEMPRESA = E.CDEMPRESA AND D.IDDIREITO = 'C'));

-- Until now whoever could log in could do everything: those operators keep it, so that an
-- upgrade locks nobody out (`qpx-server operator rights` narrows them).
UPDATE OPERADOR SET IDADMINISTRADOR = 'S' WHERE HASHSENHA IS NOT NULL;

-- The demo database's second operator: consults company 01 only.
INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDOPERATIVO, IDADMINISTRADOR)
    SELECT '000000000098', 'Operador de Consulta (Demonstração)', 'A', 'N' FROM OPERADOR
    WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração'
    AND EXISTS (SELECT 1 FROM EMPRESA WHERE CDEMPRESA = '01')
    AND NOT EXISTS (SELECT 1 FROM OPERADOR WHERE CDOPERADOR = '000000000098');
INSERT INTO DIREITOOPERADOR (CDOPERADOR, CDEMPRESA, IDDIREITO)
    SELECT '000000000098', '01', 'C' FROM OPERADOR
    WHERE CDOPERADOR = '000000000098' AND NMOPERADOR = 'Operador de Consulta (Demonstração)'
    AND NOT EXISTS (SELECT 1 FROM DIREITOOPERADOR WHERE CDOPERADOR = '000000000098');
UPDATE OPERADOR SET IDADMINISTRADOR = 'S'
    WHERE CDOPERADOR = '000000000099' AND NMOPERADOR = 'Operador de Demonstração';

-- Every change, in order. Written by the server only, in the transaction of the change; each
-- row's HASHREGISTRO is SHA-256 over the previous row's hash and this row's content, so that a
-- row altered or removed afterwards breaks the chain (`qpx-server history verify`).
--   IDEVENTO 'I' row included, 'A' field altered, 'E' row deleted, 'F' month closed,
--            'R' month reopened, 'T' tax file produced, 'D' rights changed,
--            'O' operator added or changed, 'L' login refused
CREATE TABLE HISTALTERACAO (
    NRHISTALTERACAO  INTEGER      NOT NULL,
    DTHISTALTERACAO  {DATETIME}   NOT NULL,
    CDOPERADOR       VARCHAR(12),
    DSESTACAO        VARCHAR(64),
    IDEVENTO         VARCHAR(1)   NOT NULL,
    NMTABELA         VARCHAR(30),
    CDEMPRESA        VARCHAR(2),
    DSCHAVE          TEXT,
    NMCAMPO          VARCHAR(30),
    DSVALORANT       TEXT,
    DSVALORNOVO      TEXT,
    HASHREGISTRO     VARCHAR(64)  NOT NULL,
    CONSTRAINT PK_HISTALTERACAO PRIMARY KEY (NRHISTALTERACAO)
);
CREATE INDEX IX_HISTALTERACAO_CHAVE ON HISTALTERACAO (NMTABELA, CDEMPRESA, DSCHAVE);

-- The chain's head: its one row is locked by every writer of HISTALTERACAO, so rows are
-- numbered and chained one after another across server processes.
CREATE TABLE HISTCADEIA (
    NRCADEIA         INTEGER      NOT NULL,
    NRULTIMO         INTEGER      NOT NULL,
    HASHULTIMO       VARCHAR(64)  NOT NULL,
    CONSTRAINT PK_HISTCADEIA PRIMARY KEY (NRCADEIA)
);
INSERT INTO HISTCADEIA (NRCADEIA, NRULTIMO, HASHULTIMO) VALUES (1, 0, '');

-- A partial write-off reduces the depreciable value of both books in the close of the month
-- after it; the run keeps those values before and after, so that reopening gives them back.
-- Null: the run left the value as it was.
ALTER TABLE FECHAMENTOBEM ADD COLUMN VRINIDEPBEM {FLOAT};
ALTER TABLE FECHAMENTOBEM ADD COLUMN VRINIDEPRECFIS {FLOAT};
ALTER TABLE FECHAMENTOBEM ADD COLUMN VRINIDEPBEMANT {FLOAT};
ALTER TABLE FECHAMENTOBEM ADD COLUMN VRINIDEPRECFISANT {FLOAT};

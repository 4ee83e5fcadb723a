CREATE TABLE tb_Plan (
  ID integer primary key autoincrement,
  PlanType text,
  Status text,
  PlanName text,
  PlayDate text,
  BeginTime text,
  EndTime text,
  MusicUrl text,
  LimitBeginDate text,
  LimitEndDate text
);
CREATE TABLE tb_Holiday (
  ID integer primary key autoincrement,
  HolidayName text,
  Status text,
  BeginDate text,
  EndDate text
);
CREATE TABLE tb_Log (
  ID integer primary key autoincrement,
  CreateTime text,
  PlanType text,
  Status text,
  PlanName text,
  PlayDate text,
  BeginTime text,
  EndTime text,
  MusicUrl text,
  LimitBeginDate text,
  LimitEndDate text
);
CREATE TABLE IF NOT EXISTS tb_LogStart (
  LogID integer primary key,
  StartDelayMs integer,
  Note text
);
CREATE INDEX IF NOT EXISTS ix_tb_Log_CreateTime ON tb_Log (CreateTime);
CREATE TABLE IF NOT EXISTS tb_Workday (
  ID integer primary key autoincrement,
  WorkdayName text,
  Status text,
  WorkDate text,
  FollowWeekday text
);
CREATE TABLE IF NOT EXISTS tb_PlanOutput (
  PlanID integer primary key,
  Output text,
  Channel text,
  FadeOutSeconds text,
  Chime text
);
CREATE TABLE IF NOT EXISTS tb_PlanSpeech (
  PlanID integer primary key,
  Text text,
  Repeat integer
);
CREATE TABLE IF NOT EXISTS tb_LogOccurrence (
  PlanID text,
  PlanType text,
  PlanName text,
  Second text,
  primary key (PlanID, PlanType, PlanName, Second)
);
CREATE TABLE IF NOT EXISTS tb_Change (
  ID integer primary key autoincrement,
  ChangeTime text,
  Who text,
  Origin text,
  What text,
  ValueBefore text,
  ValueAfter text
);
CREATE INDEX IF NOT EXISTS ix_tb_Change_ChangeTime ON tb_Change (ChangeTime);
CREATE TABLE IF NOT EXISTS tb_Scheme (
  ID integer primary key autoincrement,
  SchemeName text unique,
  Note text,
  IsDefault text
);
CREATE TABLE IF NOT EXISTS tb_SchemeRange (
  ID integer primary key autoincrement,
  SchemeName text,
  BeginDate text,
  EndDate text
);
CREATE TABLE IF NOT EXISTS tb_SchemeDay (
  SwitchDate text primary key,
  SchemeName text
);
CREATE TABLE IF NOT EXISTS tb_PlanScheme (
  PlanID integer primary key,
  SchemeName text,
  Rotation text,
  AnchorDate text
);
CREATE TABLE IF NOT EXISTS tb_SchemeSetting (
  Name text primary key,
  Value text
);
CREATE TABLE IF NOT EXISTS tb_Secret (
  Name text primary key,
  Value text
);
CREATE TABLE IF NOT EXISTS tb_WorkdayWeek (
  WorkdayID integer primary key,
  TermWeek integer
);
CREATE TABLE IF NOT EXISTS tb_PlanGroup (
  PlanID integer primary key,
  Groups text
);
CREATE TABLE IF NOT EXISTS tb_BundleVersion (
  GroupName text primary key,
  Hash text,
  Version integer,
  Published text
);
CREATE TABLE IF NOT EXISTS tb_FollowState (
  Name text primary key,
  Value text
);

export {
  backup_files,
  backup_folder_name,
  backup_records,
  backups_running,
  csv_cell,
  last_backup_record,
  merge_by_id,
  prune_daily_copies,
  read_previous_backup,
  run_folder_backup,
  write_backup_csv,
  write_folder_backup,
  type BackupData,
  type BackupGym,
  type BackupRecord,
} from './folder-backup';
export { backup_due, backup_scheduler, use_backup_scheduler } from './backup-scheduler';
export { BackupSection } from './components/backup-section';

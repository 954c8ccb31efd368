// The page's icons, drawn from the Material Symbols SVGs (weight 400) and
// bundled into the script, so that they look the same with and without a
// network. Each icon has its outlined form and its filled form.
import audioFileOutlined from '@material-symbols/svg-400/outlined/audio_file.svg?raw';
import audioFileFilled from '@material-symbols/svg-400/outlined/audio_file-fill.svg?raw';
import autorenewOutlined from '@material-symbols/svg-400/outlined/autorenew.svg?raw';
import autorenewFilled from '@material-symbols/svg-400/outlined/autorenew-fill.svg?raw';
import checkOutlined from '@material-symbols/svg-400/outlined/check.svg?raw';
import checkFilled from '@material-symbols/svg-400/outlined/check-fill.svg?raw';
import checkCircleOutlined from '@material-symbols/svg-400/outlined/check_circle.svg?raw';
import checkCircleFilled from '@material-symbols/svg-400/outlined/check_circle-fill.svg?raw';
import closeOutlined from '@material-symbols/svg-400/outlined/close.svg?raw';
import closeFilled from '@material-symbols/svg-400/outlined/close-fill.svg?raw';
import contentPasteOutlined from '@material-symbols/svg-400/outlined/content_paste.svg?raw';
import contentPasteFilled from '@material-symbols/svg-400/outlined/content_paste-fill.svg?raw';
import deleteOutlined from '@material-symbols/svg-400/outlined/delete.svg?raw';
import deleteFilled from '@material-symbols/svg-400/outlined/delete-fill.svg?raw';
import deleteSweepOutlined from '@material-symbols/svg-400/outlined/delete_sweep.svg?raw';
import deleteSweepFilled from '@material-symbols/svg-400/outlined/delete_sweep-fill.svg?raw';
import downloadOutlined from '@material-symbols/svg-400/outlined/download.svg?raw';
import downloadFilled from '@material-symbols/svg-400/outlined/download-fill.svg?raw';
import editNoteOutlined from '@material-symbols/svg-400/outlined/edit_note.svg?raw';
import editNoteFilled from '@material-symbols/svg-400/outlined/edit_note-fill.svg?raw';
import errorOutlined from '@material-symbols/svg-400/outlined/error.svg?raw';
import errorFilled from '@material-symbols/svg-400/outlined/error-fill.svg?raw';
import folderOpenOutlined from '@material-symbols/svg-400/outlined/folder_open.svg?raw';
import folderOpenFilled from '@material-symbols/svg-400/outlined/folder_open-fill.svg?raw';
import historyOutlined from '@material-symbols/svg-400/outlined/history.svg?raw';
import historyFilled from '@material-symbols/svg-400/outlined/history-fill.svg?raw';
import infoOutlined from '@material-symbols/svg-400/outlined/info.svg?raw';
import infoFilled from '@material-symbols/svg-400/outlined/info-fill.svg?raw';
import pauseOutlined from '@material-symbols/svg-400/outlined/pause.svg?raw';
import pauseFilled from '@material-symbols/svg-400/outlined/pause-fill.svg?raw';
import playArrowOutlined from '@material-symbols/svg-400/outlined/play_arrow.svg?raw';
import playArrowFilled from '@material-symbols/svg-400/outlined/play_arrow-fill.svg?raw';
import progressActivityOutlined from '@material-symbols/svg-400/outlined/progress_activity.svg?raw';
import progressActivityFilled from '@material-symbols/svg-400/outlined/progress_activity-fill.svg?raw';
import recordVoiceOverOutlined from '@material-symbols/svg-400/outlined/record_voice_over.svg?raw';
import recordVoiceOverFilled from '@material-symbols/svg-400/outlined/record_voice_over-fill.svg?raw';
import restartAltOutlined from '@material-symbols/svg-400/outlined/restart_alt.svg?raw';
import restartAltFilled from '@material-symbols/svg-400/outlined/restart_alt-fill.svg?raw';
import saveOutlined from '@material-symbols/svg-400/outlined/save.svg?raw';
import saveFilled from '@material-symbols/svg-400/outlined/save-fill.svg?raw';
import scheduleOutlined from '@material-symbols/svg-400/outlined/schedule.svg?raw';
import scheduleFilled from '@material-symbols/svg-400/outlined/schedule-fill.svg?raw';
import searchOutlined from '@material-symbols/svg-400/outlined/search.svg?raw';
import searchFilled from '@material-symbols/svg-400/outlined/search-fill.svg?raw';
import settingsOutlined from '@material-symbols/svg-400/outlined/settings.svg?raw';
import settingsFilled from '@material-symbols/svg-400/outlined/settings-fill.svg?raw';
import tuneOutlined from '@material-symbols/svg-400/outlined/tune.svg?raw';
import tuneFilled from '@material-symbols/svg-400/outlined/tune-fill.svg?raw';

const SOURCES = {
  audio_file: [audioFileOutlined, audioFileFilled],
  autorenew: [autorenewOutlined, autorenewFilled],
  check: [checkOutlined, checkFilled],
  check_circle: [checkCircleOutlined, checkCircleFilled],
  close: [closeOutlined, closeFilled],
  content_paste: [contentPasteOutlined, contentPasteFilled],
  delete: [deleteOutlined, deleteFilled],
  delete_sweep: [deleteSweepOutlined, deleteSweepFilled],
  download: [downloadOutlined, downloadFilled],
  edit_note: [editNoteOutlined, editNoteFilled],
  error: [errorOutlined, errorFilled],
  folder_open: [folderOpenOutlined, folderOpenFilled],
  history: [historyOutlined, historyFilled],
  info: [infoOutlined, infoFilled],
  pause: [pauseOutlined, pauseFilled],
  play_arrow: [playArrowOutlined, playArrowFilled],
  progress_activity: [progressActivityOutlined, progressActivityFilled],
  record_voice_over: [recordVoiceOverOutlined, recordVoiceOverFilled],
  restart_alt: [restartAltOutlined, restartAltFilled],
  save: [saveOutlined, saveFilled],
  schedule: [scheduleOutlined, scheduleFilled],
  search: [searchOutlined, searchFilled],
  settings: [settingsOutlined, settingsFilled],
  tune: [tuneOutlined, tuneFilled],
};

// Every file is one <svg> on the 960-unit grid with one or more paths.
function shape(svg) {
  const viewBox = /viewBox="([^"]+)"/.exec(svg)?.[1] ?? '0 -960 960 960';
  const paths = [...svg.matchAll(/<path d="([^"]+)"/g)].map((m) => m[1]);
  return Object.freeze({ viewBox, paths: Object.freeze(paths) });
}

export const ICONS = Object.freeze(
  Object.fromEntries(
    Object.entries(SOURCES).map(([name, [outlined, filled]]) => [
      name,
      Object.freeze({ outlined: shape(outlined), filled: shape(filled) }),
    ]),
  ),
);

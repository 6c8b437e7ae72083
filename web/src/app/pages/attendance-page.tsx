import { AttendancePage } from '@/features/attendance';
import { DeviceUserLinkDialog } from '@/features/devices';
import { cancel_drop_in, refresh_drop_in_queries } from '@/features/drop_ins';
import { AddMemberDialog } from '@/features/members';

/** The day's attendance, with the single sessions' cancelling and the terminal scans' dialogs. */
export default function AttendanceRoute() {
  return (
    <AttendancePage
      cancelDropIn={cancel_drop_in}
      onDropInCanceled={refresh_drop_in_queries}
      registerDialog={({ devicePin, initialName, onClose }) => <AddMemberDialog devicePin={devicePin} initialName={initialName} onClose={onClose} onCreated={onClose} />}
      linkDialog={({ pin, name, onClose }) => <DeviceUserLinkDialog pin={pin} name={name} onClose={onClose} />}
    />
  );
}

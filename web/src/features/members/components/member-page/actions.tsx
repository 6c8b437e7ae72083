import { useQueryClient } from '@tanstack/react-query';
import { LogIn, MoreHorizontal, Pencil, Plus, RefreshCw, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Link } from 'react-router';
import { toast } from 'sonner';
import { Button, DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuLabel, DropdownMenuSeparator, DropdownMenuTrigger, UserText } from '@/components/ui';
import { checkin_manual } from '@/lib/door';
import { use_editor } from '@/lib/editor';
import { ask_confirm } from '@/lib/confirm';
import { error_text } from '@/lib/errors';
import { useGym } from '@/lib/gym';
import { refresh_member, type MemberDetail } from '../../detail';
import { issue_link_code, issue_reset_code, regenerate_card, set_member_status, unlink_app } from '../../member-api';
import { use_removal_rule } from '../../removal';
import { Guarded } from '../guarded';
import { CodeDialog } from './code-dialog';
import { checkin_toast, link_code_text } from './rules';

type MemberActionsProps = {
  member: MemberDetail;
  /** The member has a running membership: "Renew" rather than "Add membership". */
  hasCurrent: boolean;
  onEdit(): void;
  onRenew(): void;
  onArchive(): void;
};

type ShownCode = { title: string; code: string; hint: string };

/** What the desk does with the member: check in, edit, renew, the "More" menu and delete. */
export function MemberActions({ member, hasCurrent, onEdit, onRenew, onArchive }: MemberActionsProps) {
  const { t } = useTranslation();
  const { gymId, can } = useGym();
  const client = useQueryClient();
  const editor = use_editor();
  const removal = use_removal_rule();
  const [busy, setBusy] = useState<string | null>(null);
  const [shown, setShown] = useState<ShownCode | null>(null);
  const changes_on = t('editor.changesOn', { device: editor.deviceName ?? '' });
  const refresh = () => refresh_member(client, gymId, member.id);

  /** Runs one action at a time; any failure becomes an error toast with the server's words. */
  async function run(name: string, action: () => Promise<void>) {
    setBusy(name);
    try {
      await action();
    } catch (error) {
      toast.error(<UserText>{error_text(error)}</UserText>);
    } finally {
      setBusy(null);
    }
  }

  const check_in = () =>
    run('checkin', async () => {
      const result = await checkin_manual(gymId, { id: member.id, full_name: member.full_name });
      toast[checkin_toast(result.status)](<UserText>{result.message}</UserText>);
      refresh();
    });

  async function new_card() {
    const yes = await ask_confirm({ message: t('members.regenerateConfirm'), confirm_label: t('members.regenerateCard'), danger: true });
    if (!yes) return;
    await run('card', async () => {
      await regenerate_card(gymId, member.id);
      toast.success(t('members.cardRegenerated'));
      refresh();
    });
  }

  async function reset_code() {
    const yes = await ask_confirm({ message: t('members.resetCodeConfirm'), confirm_label: t('members.resetCode') });
    if (!yes) return;
    await run('reset', async () => {
      const answer = await issue_reset_code(gymId, member.id);
      setShown({ title: t('members.resetCode'), code: answer.code, hint: t('members.resetCodeReady', { minutes: answer.expires_in_minutes }) });
    });
  }

  const link_app = () =>
    run('link', async () => {
      const answer = await issue_link_code(gymId, member.id);
      setShown({ title: t('members.linkApp'), code: link_code_text(answer.code), hint: t('members.linkAppReady', { hours: answer.expires_in_hours }) });
      refresh();
    });

  async function unlink() {
    const yes = await ask_confirm({ message: t('members.unlinkAppConfirm'), confirm_label: t('members.unlinkApp'), danger: true });
    if (!yes) return;
    await run('unlink', async () => {
      await unlink_app(gymId, member.id);
      toast.success(t('members.appUnlinked'));
      refresh();
    });
  }

  const toggle_block = () =>
    run('block', async () => {
      await set_member_status(gymId, member.id, member.status === 'blocked' ? 'active' : 'blocked');
      toast.success(t('common.saved'));
      refresh();
    });

  return (
    <>
      {can('record_attendance') && (
        <Button variant="success" loading={busy === 'checkin'} onClick={() => void check_in()}>
          <LogIn className="size-4 rtl:rotate-180" aria-hidden />
          {t('members.checkInNow')}
        </Button>
      )}
      <Guarded reason={editor.canEdit ? null : changes_on}>
        <Button variant="outline" disabled={!editor.canEdit} onClick={onEdit}>
          <Pencil className="size-4" aria-hidden />
          {t('memberEdit.button')}
        </Button>
      </Guarded>
      <Guarded reason={editor.canAdd ? null : changes_on}>
        <Button disabled={!editor.canAdd} onClick={onRenew}>
          {hasCurrent ? <RefreshCw className="size-4" aria-hidden /> : <Plus className="size-4" aria-hidden />}
          {hasCurrent ? t('members.renew') : t('members.addMembership')}
        </Button>
      </Guarded>
      <DropdownMenu>
        <DropdownMenuTrigger asChild>
          <Button variant="outline" loading={busy !== null && busy !== 'checkin'}>
            <MoreHorizontal className="size-4" aria-hidden />
            {t('members.member')}
          </Button>
        </DropdownMenuTrigger>
        <DropdownMenuContent className="max-w-xs">
          {!editor.canEdit && <DropdownMenuLabel className="font-normal">{changes_on}</DropdownMenuLabel>}
          <DropdownMenuItem asChild>
            <Link to={`/g/${gymId}/members/${member.id}/card`}>{t('members.printCard')}</Link>
          </DropdownMenuItem>
          {editor.canEdit && <DropdownMenuItem onSelect={() => void new_card()}>{t('members.regenerateCard')}</DropdownMenuItem>}
          {member.has_app ? (
            <>
              <DropdownMenuItem onSelect={() => void reset_code()}>{t('members.resetCode')}</DropdownMenuItem>
              <DropdownMenuItem onSelect={() => void unlink()}>{t('members.unlinkApp')}</DropdownMenuItem>
            </>
          ) : (
            <DropdownMenuItem onSelect={() => void link_app()}>{t('members.linkApp')}</DropdownMenuItem>
          )}
          {editor.canEdit && (
            <>
              <DropdownMenuSeparator />
              <DropdownMenuItem danger={member.status !== 'blocked'} onSelect={() => void toggle_block()}>
                {member.status === 'blocked' ? t('members.unblock') : t('members.block')}
              </DropdownMenuItem>
            </>
          )}
        </DropdownMenuContent>
      </DropdownMenu>
      {removal.allowed && (
        <Button variant="danger" onClick={onArchive}>
          <Trash2 className="size-4" aria-hidden />
          {t('members.archive')}
        </Button>
      )}
      {shown && <CodeDialog title={shown.title} code={shown.code} hint={shown.hint} onClose={() => setShown(null)} />}
    </>
  );
}

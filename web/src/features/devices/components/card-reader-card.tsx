import { useQuery } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Card, CardBody, CardHeader, FormField, Select, Switch, UserText } from '@/components/ui';
import { find_member_by_badge } from '@/lib/checkin/lookup';
import { card_reader_settings, use_card_reader, type CardReaderFormat } from '@/lib/reader';
import { useGym } from '@/lib/gym';
import { member_search_query } from '@/lib/devices';

const TEST_MS = 60_000;

/** The member who holds a card, as the desk's member search finds them. */
function TestedCard({ number, raw }: { number: string; raw: string }) {
  const { t } = useTranslation();
  const { gymId } = useGym();
  const search = useQuery(member_search_query(gymId, number));
  const member = search.data ? find_member_by_badge(search.data.data, number) : null;
  const who = search.isPending || search.isFetching ? '…' : member ? member.full_name : t('cardReader.testNobody');
  return (
    <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 rounded-lg bg-subtle px-3 py-2 text-sm" data-testid="tested-card">
      <dt className="text-muted">{t('cardReader.testNumber')}</dt>
      <dd className="font-mono" dir="ltr">
        {number}
      </dd>
      <dt className="text-muted">{t('cardReader.testTyped')}</dt>
      <dd className="font-mono" dir="ltr">
        {raw}
      </dd>
      <dt className="text-muted">{t('cardReader.testMember')}</dt>
      <dd>
        <UserText>{who}</UserText>
      </dd>
    </dl>
  );
}

/**
 * The USB card reader of this PC: on or off, what it types, and a test that
 * shows what a card gives without checking anybody in.
 */
export function CardReaderCard() {
  const { t } = useTranslation();
  const [until, setUntil] = useState<number | null>(null);
  const [card, setCard] = useState<{ number: string; raw: string } | null>(null);
  const testing = until !== null;
  // Registered after the desk's reader and not as a fallback, this consumer
  // takes the cards first while the test runs.
  const settings = use_card_reader(
    (number, raw) => {
      setCard({ number, raw });
      setUntil(Date.now() + TEST_MS);
    },
    { enabled: testing },
  );

  useEffect(() => {
    if (until === null) return;
    const timer = setTimeout(() => setUntil(null), Math.max(0, until - Date.now()));
    return () => clearTimeout(timer);
  }, [until]);

  function stop() {
    setUntil(null);
    setCard(null);
  }

  return (
    <Card>
      <CardHeader title={t('cardReader.title')} />
      <CardBody className="flex flex-col gap-4">
        <Switch
          checked={settings.enabled}
          label={t('cardReader.switch')}
          description={t('cardReader.switchHint')}
          onCheckedChange={(enabled) => {
            card_reader_settings.set({ enabled });
            if (!enabled) stop();
          }}
        />
        {settings.enabled && (
          <>
            <FormField label={t('cardReader.format')} hint={t('cardReader.formatHint')}>
              <Select value={settings.format} onChange={(e) => card_reader_settings.set({ format: e.target.value as CardReaderFormat })}>
                <option value="decimal">{t('cardReader.formats.decimal')}</option>
                <option value="hex">{t('cardReader.formats.hex')}</option>
              </Select>
            </FormField>
            {testing ? (
              <div className="flex flex-col gap-2">
                <p className="text-sm text-muted" role="status">
                  {t('cardReader.testWaiting')}
                </p>
                {card && <TestedCard key={`${card.number}|${card.raw}`} number={card.number} raw={card.raw} />}
                <div>
                  <Button variant="outline" size="sm" onClick={stop}>
                    {t('cardReader.testStop')}
                  </Button>
                </div>
              </div>
            ) : (
              <div>
                <Button
                  variant="outline"
                  size="sm"
                  onClick={() => {
                    setCard(null);
                    setUntil(Date.now() + TEST_MS);
                  }}
                >
                  {t('cardReader.test')}
                </Button>
              </div>
            )}
          </>
        )}
      </CardBody>
    </Card>
  );
}
